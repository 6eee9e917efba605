// The knobs: built from the unit's facts, filled from the settings in force,
// and each change sent as the one setting it makes. A refused change shows
// the driver's reason beside its control, and the controls return to the
// settings in force.
import { putSettings } from './api.js';

const element = (tag, properties = {}, children = []) => {
  const node = Object.assign(document.createElement(tag), properties);
  for (const child of children) node.append(child);
  return node;
};
const labelled = (text, control) => element('label', {}, [`${text} `, control]);
const options = (select, entries) => {
  select.replaceChildren(...entries.map(([value, text]) => element('option', { value, textContent: text })));
};

// The settings' texts are the command line's: "A:on:range=2V:coupling=dc",
// "A:sine:1000Hz:1V:offset=0V" or "A:off", "A:rising:0V:delay=-50:auto=100ms" or "none".
function fieldsOf(text) {
  const [name, ...rest] = text.split(':');
  const keyed = {}, plain = [];
  for (const field of rest) {
    const equals = field.indexOf('=');
    if (equals < 0) plain.push(field); else keyed[field.slice(0, equals)] = field.slice(equals + 1);
  }
  return { name, keyed, plain };
}
const number = (text, unit) => parseFloat(text.endsWith(unit) ? text.slice(0, -unit.length) : text);

export class Controls {
  constructor(form, unit, onSettings) {
    this.form = form;
    this.unit = unit;
    this.onSettings = onSettings;
    this.settings = null;
    this.channelRows = {};
    this.signalRows = {};
    this.signalValues = {};  // kept while a source is off, so that on brings them back
    this.build();
  }

  build() {
    const unit = this.unit;
    const channels = this.form.querySelector('#channels');
    for (const name of unit.channels) {
      const on = element('input', { type: 'checkbox', name: `channel-${name}-on` });
      const range = element('select', { name: `channel-${name}-range` });
      options(range, unit.ranges[name].map((r) => [String(r.volts), r.name]));
      const coupling = element('select', { name: `channel-${name}-coupling` });
      options(coupling, [['dc', 'DC'], ['ac', 'AC']]);
      const error = element('span', { className: 'error', id: `channel-${name}-error`, role: 'alert' });
      const row = element('div', { className: 'row' }, [element('span', { className: 'name', textContent: name }),
        labelled('On', on), labelled('Range', range), labelled('Coupling', coupling), error]);
      channels.append(row);
      this.channelRows[name] = { on, range, coupling, error };
      const send = () => this.send({ channel: [`${name}:${on.checked ? 'on' : 'off'}:range=${range.value}V:coupling=${coupling.value}`] }, error);
      for (const control of [on, range, coupling]) control.addEventListener('change', send);
    }
    const signals = this.form.querySelector('#signals');
    const inputs = [...unit.channels, ...(unit.external_input ? ['ext'] : [])];
    for (const name of inputs) {
      const on = element('input', { type: 'checkbox', name: `siggen-${name}-on` });
      const wave = element('select', { name: `siggen-${name}-wave` });
      options(wave, unit.waves.map((w) => [w, w]));
      const frequency = element('input', { type: 'number', min: '0', step: 'any', name: `siggen-${name}-frequency` });
      const amplitude = element('input', { type: 'number', min: '0', step: 'any', name: `siggen-${name}-amplitude` });
      const offset = element('input', { type: 'number', step: 'any', name: `siggen-${name}-offset` });
      const error = element('span', { className: 'error', id: `siggen-${name}-error`, role: 'alert' });
      signals.append(element('div', { className: 'row' }, [element('span', { className: 'name', textContent: name }),
        labelled('On', on), labelled('Wave', wave), labelled('Frequency (Hz)', frequency),
        labelled('Amplitude (V)', amplitude), labelled('Offset (V)', offset), error]));
      this.signalRows[name] = { on, wave, frequency, amplitude, offset, error };
      this.signalValues[name] = { wave: 'sine', frequency: 1000, amplitude: 1, offset: 0 };
      const send = () => {
        const text = on.checked
          ? `${name}:${wave.value}:${frequency.value}Hz:${amplitude.value}V:offset=${offset.value || 0}V` : `${name}:off`;
        this.send({ siggen: [text] }, error);
      };
      for (const control of [on, wave, frequency, amplitude, offset]) control.addEventListener('change', send);
    }

    const source = this.form.querySelector('#trigger-source');
    options(source, [...unit.channels.map((c) => [c, c]), ...(unit.external_input ? [['ext', 'EXT']] : []), ['none', 'none']]);
    const triggerError = this.form.querySelector('#trigger-error');
    const sendTrigger = () => {
      const f = (id) => this.form.querySelector(id).value;
      const text = f('#trigger-source') === 'none' ? 'none'
        : `${f('#trigger-source')}:${f('#trigger-direction')}:${f('#trigger-level') || 0}V:delay=${f('#trigger-delay') || 0}:auto=${f('#trigger-auto') || 0}ms`;
      this.send({ trigger: text }, triggerError);
    };
    for (const id of ['#trigger-source', '#trigger-direction', '#trigger-level', '#trigger-delay', '#trigger-auto'])
      this.form.querySelector(id).addEventListener('change', sendTrigger);

    const timebaseError = this.form.querySelector('#timebase-error');
    for (const name of ['timebase', 'samples', 'interval']) {
      const control = this.form.querySelector(`#${name}`);
      control.addEventListener('change', () => {
        const value = name === 'interval' ? `${control.value}ms` : control.value;
        this.send({ [name]: value }, timebaseError);
      });
    }
  }

  // Time/div of each timebase for the samples in force: interval × samples over ten divisions.
  labelTimebases(samples, format) {
    options(this.form.querySelector('#timebase'), this.unit.timebases.map((t) =>
      [String(t.timebase), `${format((t.interval_seconds * samples) / 10, 's')} (${t.name}, #${t.timebase})`]));
  }

  async send(update, error) {
    const { status, json } = await putSettings(update);
    if (status === 200) {
      error.textContent = '';
      this.show(json);
    } else {
      error.textContent = json ? json.error : `HTTP ${status}`;
      if (json && json.settings) this.show(json.settings); else if (this.settings) this.show(this.settings);
    }
  }

  show(settings, format = this.format) {
    this.settings = settings;
    for (const text of settings.channel) {
      const { name, keyed, plain } = fieldsOf(text);
      const row = this.channelRows[name];
      if (!row) continue;
      row.on.checked = plain.includes('on');
      row.range.value = String(number(keyed.range, 'V'));
      row.coupling.value = keyed.coupling;
    }
    for (const text of settings.siggen) {
      const { name, plain, keyed } = fieldsOf(text);
      const row = this.signalRows[name];
      if (!row) continue;
      const kept = this.signalValues[name];
      row.on.checked = plain[0] !== 'off';
      if (row.on.checked) {
        Object.assign(kept, { wave: plain[0], frequency: number(plain[1], 'Hz'), amplitude: number(plain[2], 'V'),
                              offset: number(keyed.offset, 'V') });
      }
      row.wave.value = kept.wave;
      row.frequency.value = kept.frequency;
      row.amplitude.value = kept.amplitude;
      row.offset.value = kept.offset;
    }
    const set = (id, value) => { this.form.querySelector(id).value = value; };
    if (settings.trigger === 'none') {
      set('#trigger-source', 'none');
    } else {
      const { name, keyed, plain } = fieldsOf(settings.trigger);
      set('#trigger-source', name);
      set('#trigger-direction', plain[0]);
      set('#trigger-level', number(plain[1], 'V'));
      set('#trigger-delay', keyed.delay);
      set('#trigger-auto', number(keyed.auto, 'ms'));
    }
    set('#samples', settings.samples);
    set('#interval', number(settings.interval, 'ms'));
    if (format) this.labelTimebases(Number(settings.samples), format);
    set('#timebase', settings.timebase);
    this.onSettings(settings);
  }
}
