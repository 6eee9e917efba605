// The knobs: built from the unit's facts, filled from the settings in force,
// and each change sent as the one setting it makes. A refused change shows
// the driver's reason beside its control, and the controls return to the
// settings in force; a change that succeeds clears every earlier reason,
// since those were about settings no longer in force. Inputs that a
// scenario drives show its signal, and cannot be changed where it locks them.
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
    this.scenario = {};  // by input: the scenario's signal
    for (const signal of unit.scenario_signals || []) this.scenario[signal.input] = signal;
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
      const position = element('input', { type: 'number', min: '-4', max: '4', step: '0.1', name: `channel-${name}-position` });
      const error = element('span', { className: 'error', id: `channel-${name}-error`, role: 'alert' });
      const row = element('div', { className: 'row' }, [element('span', { className: 'name', textContent: name }),
        labelled('On', on), labelled('Range', range), labelled('Coupling', coupling), labelled('Position (div)', position),
        error]);
      channels.append(row);
      this.channelRows[name] = { on, range, coupling, position, error };
      const send = () => this.send({ channel: [`${name}:${on.checked ? 'on' : 'off'}:range=${range.value}V:coupling=${coupling.value}`] }, error);
      for (const control of [on, range, coupling]) control.addEventListener('change', send);
      position.addEventListener('change', () => this.send({ position: { [name]: parseFloat(position.value) || 0 } }, error));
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
      const scenario = this.scenario[name];
      if (scenario && scenario.recording) wave.append(element('option', { value: 'recording', textContent: 'recording' }));
      const note = element('span', { className: 'note', id: `siggen-${name}-note`,
        textContent: scenario ? (scenario.locked ? 'locked by the scenario' : 'from the scenario') : '' });
      signals.append(element('div', { className: 'row' }, [element('span', { className: 'name', textContent: name }),
        labelled('On', on), labelled('Wave', wave), labelled('Frequency (Hz)', frequency),
        labelled('Amplitude (V)', amplitude), labelled('Offset (V)', offset), note, error]));
      this.signalRows[name] = { on, wave, frequency, amplitude, offset, error, note };
      this.signalValues[name] = scenario
        ? { wave: scenario.wave || 'sine', frequency: scenario.frequency, amplitude: scenario.amplitude, offset: scenario.offset }
        : { wave: 'sine', frequency: 1000, amplitude: 1, offset: 0 };
      if (scenario && scenario.locked) for (const control of [on, wave, frequency, amplitude, offset]) control.disabled = true;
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

    const triggerMode = this.form.querySelector('#trigger-mode');
    triggerMode.addEventListener('change', () => this.onTriggerMode(triggerMode.value, triggerError));

    const timebaseError = this.form.querySelector('#timebase-error');
    const limits = unit.limits || {};
    this.form.querySelector('#oversample').max = String(limits.max_oversample);
    const ets = this.form.querySelector('#ets');
    ets.max = String(limits.max_ets_cycles);
    // A model without ETS has nothing to set.
    ets.disabled = !limits.max_ets_cycles;
    for (const name of ['timebase', 'samples', 'interval', 'oversample', 'ets']) {
      const control = this.form.querySelector(`#${name}`);
      control.addEventListener('change', () => {
        const value = name === 'interval' ? `${control.value}ms`
          : name === 'ets' && !Number(control.value) ? 'off' : control.value;
        this.send({ [name]: value }, timebaseError);
      });
    }
  }

  // A timebase's sample interval with the settings in force: ETS divides it by its cycles.
  intervalOf(timebase) {
    const ets = this.settings && this.settings.ets !== 'off' ? Number(this.settings.ets) : 1;
    return timebase.interval_seconds / (ets || 1);
  }

  // Time/div of each timebase for the samples in force: interval × samples over ten divisions.
  labelTimebases(samples, format) {
    options(this.form.querySelector('#timebase'), this.unit.timebases.map((t) => {
      const interval = this.intervalOf(t);
      return [String(t.timebase), `${format((interval * samples) / 10, 's')} (${format(interval, 's')}/sample, #${t.timebase})`];
    }));
  }

  clearErrors() {
    for (const error of this.form.querySelectorAll('.error')) error.textContent = '';
  }

  async send(update, error) {
    const { status, json } = await putSettings(update);
    if (status === 200) {
      this.clearErrors();
      this.show(json);
    } else {
      error.textContent = json ? json.error : `HTTP ${status}`;
      if (json && json.settings) this.show(json.settings); else if (this.settings) this.show(this.settings);
    }
  }

  // The stream's own time/div while it runs, in place of the block timebases.
  showStreaming(streaming, format) {
    const settings = this.settings;
    this.form.querySelector('#timebase-label').hidden = streaming;
    const text = streaming && settings
      ? `Stream: ${format((Number(settings.samples) * number(settings.interval, 'ms') * 1e-3) / 10, 's')}/div ` +
        `(the newest ${settings.samples} samples, ${settings.interval} apart)` : '';
    this.form.querySelector('#stream-window').textContent = text;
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
      row.position.value = (settings.position && settings.position[name]) || 0;
    }
    // Every row from what is in force: the panel's setting, else the scenario's signal, else off.
    const set = {};
    for (const text of settings.siggen) set[fieldsOf(text).name] = fieldsOf(text);
    for (const [name, row] of Object.entries(this.signalRows)) {
      const kept = this.signalValues[name];
      const given = set[name], scenario = this.scenario[name];
      if (given) {
        row.on.checked = given.plain[0] !== 'off';
        if (row.on.checked) {
          Object.assign(kept, { wave: given.plain[0], frequency: number(given.plain[1], 'Hz'),
                                amplitude: number(given.plain[2], 'V'), offset: number(given.keyed.offset, 'V') });
        }
      } else {
        row.on.checked = Boolean(scenario);
      }
      // Locked: the scenario's signal stays whatever was set.
      if (scenario && scenario.locked) {
        row.on.checked = true;
        Object.assign(kept, { wave: scenario.wave || 'recording', frequency: scenario.frequency,
                              amplitude: scenario.amplitude, offset: scenario.offset });
      }
      row.note.hidden = !(scenario && (scenario.locked || !given));
      row.wave.value = kept.wave;
      row.frequency.value = kept.frequency;
      row.amplitude.value = kept.amplitude;
      row.offset.value = kept.offset;
    }
    const setValue = (id, value) => { this.form.querySelector(id).value = value; };
    if (settings.trigger === 'none') {
      setValue('#trigger-source', 'none');
    } else {
      const { name, keyed, plain } = fieldsOf(settings.trigger);
      setValue('#trigger-source', name);
      setValue('#trigger-direction', plain[0]);
      setValue('#trigger-level', number(plain[1], 'V'));
      setValue('#trigger-delay', keyed.delay);
      setValue('#trigger-auto', number(keyed.auto, 'ms'));
    }
    this.showDelay(format);
    setValue('#samples', settings.samples);
    setValue('#interval', number(settings.interval, 'ms'));
    setValue('#oversample', settings.oversample);
    setValue('#ets', settings.ets === 'off' ? 0 : settings.ets);
    if (format) this.labelTimebases(Number(settings.samples), format);
    setValue('#timebase', settings.timebase);
    this.onSettings(settings);
  }

  // The horizontal position: the trigger delay as a time, from the first
  // sample to the trigger, at the timebase in force.
  showDelay(format) {
    const settings = this.settings;
    const delay = this.form.querySelector('#trigger-delay-time');
    const timebase = this.unit.timebases.find((t) => String(t.timebase) === settings.timebase);
    if (!format || settings.trigger === 'none' || !timebase) {
      delay.textContent = '';
      return;
    }
    const percent = Number(fieldsOf(settings.trigger).keyed.delay);
    delay.textContent = `= ${format((percent / 100) * Number(settings.samples) * this.intervalOf(timebase), 's')}`;
  }
}
