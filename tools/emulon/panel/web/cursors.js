// Two time cursors and two voltage cursors: typed, or dragged on the screen.
// The readout gives Δt, 1/Δt and ΔV, and each cursor's value on each channel.
import { left, top, width, height, rowOf, screenPoint, voltsAt } from './screen.js';

const grab = 12;  // screen units from a line within which a press takes it

export class Cursors {
  constructor(form, canvas, onChange) {
    this.form = form;
    this.on = false;
    this.t1 = 0; this.t2 = 0; this.v1 = 0; this.v2 = 0; this.channel = 'A';
    this.placed = false;
    this.onChange = onChange;
    const input = (name) => form.querySelector(`#cursor-${name}`);
    form.querySelector('#cursors-on').addEventListener('change', (event) => {
      this.on = event.target.checked;
      form.querySelector('#view-control').classList.toggle('cursors', this.on);
      this.onChange();
    });
    for (const name of ['t1', 't2', 'v1', 'v2']) {
      input(name).addEventListener('change', () => {
        const value = parseFloat(input(name).value);
        if (Number.isFinite(value)) this[name] = value;
        this.onChange();
      });
    }
    input('channel').addEventListener('change', () => { this.channel = input('channel').value; this.onChange(); });
    let dragging = null;
    canvas.addEventListener('pointerdown', (event) => {
      if (!this.on || !this.capture) return;
      dragging = this.nearest(screenPoint(canvas, event));
      if (dragging) canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener('pointermove', (event) => {
      if (!dragging) return;
      this.moveTo(dragging, screenPoint(canvas, event));
    });
    const end = () => { dragging = null; };
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', end);
  }

  // A new capture; cursors are first placed at a quarter and three quarters of it.
  follow(capture, scales) {
    this.capture = capture;
    this.scales = scales;
    if (!this.placed && capture) {
      const window = capture.samples * capture.interval_seconds;
      this.t1 = capture.first_time_seconds + window / 4;
      this.t2 = capture.first_time_seconds + (3 * window) / 4;
      const scale = scales[this.channel];
      if (scale) { this.v1 = scale.volts / 2; this.v2 = -scale.volts / 2; }
      this.placed = true;
    }
    this.showInputs();
  }

  showInputs() {
    for (const name of ['t1', 't2', 'v1', 'v2']) {
      const input = this.form.querySelector(`#cursor-${name}`);
      if (document.activeElement !== input) input.value = Number(this[name].toPrecision(4));
    }
  }

  xOf(t) {
    const c = this.capture;
    return left + ((t - c.first_time_seconds) / (c.samples * c.interval_seconds)) * width;
  }

  nearest(point) {
    if (point.x < left || point.x > left + width || point.y < top || point.y > top + height) return null;
    const scale = this.scales[this.channel];
    const candidates = [['t1', Math.abs(this.xOf(this.t1) - point.x)], ['t2', Math.abs(this.xOf(this.t2) - point.x)]];
    if (scale) {
      for (const name of ['v1', 'v2']) candidates.push([name, Math.abs(rowOf(this[name], scale.volts, scale.position) - point.y)]);
    }
    const [name, distance] = candidates.reduce((a, b) => (b[1] < a[1] ? b : a));
    return distance <= grab ? name : null;
  }

  moveTo(name, point) {
    const c = this.capture;
    if (name[0] === 't') {
      const x = Math.min(left + width, Math.max(left, point.x));
      this[name] = c.first_time_seconds + ((x - left) / width) * c.samples * c.interval_seconds;
    } else {
      const scale = this.scales[this.channel];
      const y = Math.min(top + height, Math.max(top, point.y));
      this[name] = voltsAt(y, scale.volts, scale.position);
    }
    this.showInputs();
    this.onChange();
  }

  // The readout's lines; empty when the cursors are off.
  readout(format) {
    const c = this.capture;
    if (!this.on || !c) return '';
    const dt = this.t2 - this.t1;
    const lines = [`Δt ${format(dt, 's')}   1/Δt ${format(dt === 0 ? null : 1 / Math.abs(dt), 'Hz')}   ` +
                   `ΔV ${format(this.v2 - this.v1, 'V')} (${this.channel})`];
    const valueAt = (channel, t) => {
      const i = Math.round((t - c.first_time_seconds) / c.interval_seconds);
      return i >= 0 && i < channel.values.length ? channel.values[i] * channel.volts_per_count : null;
    };
    for (const name of ['t1', 't2']) {
      lines.push(`${name} ${format(this[name], 's')}: ` +
                 c.channels.map((channel) => `${channel.name} ${format(valueAt(channel, this[name]), 'V')}`).join('  '));
    }
    const scale = this.scales[this.channel];
    for (const name of ['v1', 'v2']) {
      if (!scale) continue;
      // The cursor's height, read on each channel's scale and position.
      const row = rowOf(this[name], scale.volts, scale.position);
      lines.push(`${name}: ` + c.channels.map((channel) => {
        const s = this.scales[channel.name];
        return `${channel.name} ${format(voltsAt(row, s.volts, s.position), 'V')}`;
      }).join('  '));
    }
    return lines.join('\n');
  }
}
