// The panel: one state object that the screen is drawn from on every
// animation frame, fed by a long poll of the newest capture and a short
// poll of the run's state.
import { download, getRunMode, getSettings, getUnit, nextCapture, setRunMode } from './api.js';
import { Controls } from './controls.js';
import { Cursors } from './cursors.js';
import { measurementRows, withUnit } from './measurements.js';
import { channelColours, drawScreen } from './screen.js';

const state = { unit: null, settings: null, run: { mode: 'stop', state: 'stopped' }, capture: null, error: '',
                view: 'time', fftChannel: 'A' };
// For tests and the curious: frames drawn, captures shown, and the FFT's peak.
window.panelStats = { frames: 0, captures: 0, lastCapture: 0, fftPeak: null };

const $ = (selector) => document.querySelector(selector);
const stateNames = { armed: 'Armed', triggered: "Trig'd", auto: 'Auto', stopped: 'Stop', stream: 'Stream' };
const runStatePeriodMs = 250;

const positions = () => (state.settings && state.settings.position) || {};

function triggerScale() {
  const capture = state.capture;
  if (!capture || !capture.trigger) return null;
  if (capture.trigger.source === 'ext') return { volts: state.unit.external_range_volts, colour: '#d0d0d0', position: 0 };
  const channel = capture.channels.find((c) => c.name === capture.trigger.source);
  return channel ? { volts: channel.range_volts, colour: channelColours[channel.name], position: positions()[channel.name] || 0 } : null;
}

function scales() {
  const result = {};
  for (const channel of state.capture ? state.capture.channels : [])
    result[channel.name] = { volts: channel.range_volts, position: positions()[channel.name] || 0 };
  return result;
}

function showStatus() {
  const capture = state.capture;
  const run = state.run;
  const parts = [run.mode.toUpperCase(), stateNames[run.state] || run.state];
  if (capture) {
    parts.push(`#${capture.number}`, `${withUnit(capture.interval_seconds, 's')}/sample`, `${capture.samples} samples`);
  }
  if (run.waiting_seconds) parts.push(`waiting for the driver (${run.waiting_seconds.toFixed(1)} s)`);
  if (state.error) parts.push(state.error);
  const status = $('#status');
  status.replaceChildren(parts.join(' · '));
  status.dataset.state = run.state;
  for (const name of capture ? capture.overflow : []) {
    const badge = Object.assign(document.createElement('span'), { className: 'badge', textContent: `${name} overflow` });
    status.append(badge);
  }
  $('#run-reason').textContent = run.reason ? `Stopped by the driver: ${run.reason}` : (run.notice ? `Driver: ${run.notice}` : '');
  $('#trigger-hint').textContent = run.trigger_hint || '';
  $('#trigger-mode').value = run.trigger_mode || 'auto';
  for (const mode of ['run', 'single', 'stop', 'stream']) $(`#${mode}`).classList.toggle('active', run.mode === mode);
  if (state.controls) state.controls.showStreaming(run.mode === 'stream', withUnit);
}

function showMeasurements() {
  $('#measurements tbody').replaceChildren(...measurementRows(state.capture, channelColours));
}

function timePerDiv(capture) {
  return (capture.samples * capture.interval_seconds) / 10;
}

function frame() {
  const capture = state.capture;
  const peak = drawScreen($('#screen'), {
    model: state.unit ? state.unit.model : '', capture, view: state.view, fftChannel: state.fftChannel,
    positions: positions(), triggerScale: triggerScale(), cursors: state.cursors,
    timePerDiv: capture ? timePerDiv(capture) : 0 }, withUnit);
  window.panelStats.fftPeak = peak;
  $('#cursor-readout').textContent = state.cursors ? state.cursors.readout(withUnit) : '';
  window.panelStats.frames++;
  requestAnimationFrame(frame);
}

async function pollCaptures() {
  let after = 0;
  for (;;) {
    try {
      const capture = await nextCapture(after);
      if (capture) {
        after = capture.number;
        state.capture = capture;
        // Another client (a script, another page) changed the settings: show them.
        if (capture.settings_number !== state.settingsNumber) {
          state.controls.show((await getSettings()).json);
          state.settingsNumber = capture.settings_number;
        }
        state.cursors.follow(capture, scales());
        window.panelStats.captures++;
        window.panelStats.lastCapture = capture.number;
        showMeasurements();
      }
      state.error = '';
    } catch (error) {
      state.error = `lost the panel: ${error.message}`;
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
    showStatus();
  }
}

// The run's state changes without a capture (armed, stopped by the driver, a slow driver call).
async function pollRunState() {
  for (;;) {
    try {
      const { status, json } = await getRunMode();
      if (status === 200) state.run = json;
    } catch (error) {
      state.error = `lost the panel: ${error.message}`;
    }
    showStatus();
    await new Promise((resolve) => setTimeout(resolve, runStatePeriodMs));
  }
}

async function post(request, error) {
  const { status, json } = await setRunMode(request);
  if (status === 200) state.controls.clearErrors(); else error.textContent = json ? json.error : `HTTP ${status}`;
  const run = await getRunMode();
  if (run.status === 200) state.run = run.json;
  showStatus();
}

const runMode = (mode) => post({ mode }, $('#run-error'));

async function start() {
  const unit = await getUnit();
  if (unit.status !== 200) {
    $('#status').textContent = unit.json ? unit.json.error : `HTTP ${unit.status}`;
    return;
  }
  state.unit = unit.json;
  $('#model').textContent = state.unit.model;
  const controls = new Controls($('#controls'), state.unit, (settings) => { state.settings = settings; });
  controls.format = withUnit;
  controls.onTriggerMode = (mode, error) => post({ trigger_mode: mode }, error);
  state.controls = controls;
  state.cursors = new Cursors($('#controls'), $('#screen'), () => {});
  for (const id of ['#fft-channel', '#cursor-channel']) {
    $(id).replaceChildren(...state.unit.channels.map((name) => Object.assign(document.createElement('option'), { value: name, textContent: name })));
  }
  $('#view').addEventListener('change', () => { state.view = $('#view').value; });
  $('#fft-channel').addEventListener('change', () => { state.fftChannel = $('#fft-channel').value; });
  controls.show((await getSettings()).json);
  state.run = (await getRunMode()).json;
  for (const mode of ['run', 'single', 'stop', 'stream']) $(`#${mode}`).addEventListener('click', () => runMode(mode));
  for (const button of document.querySelectorAll('#export-control button')) {
    button.addEventListener('click', () => download(button.dataset.format)
      .then(() => { $('#export-error').textContent = ''; })
      .catch((error) => { $('#export-error').textContent = error.message; }));
  }
  document.addEventListener('keydown', (event) => {
    if (event.target.closest('input, select, textarea') || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.key === ' ') {
      event.preventDefault();
      runMode(state.run.mode === 'stop' ? 'run' : 'stop');
    } else if (event.key === 's') {
      runMode('single');
    }
  });
  showStatus();
  requestAnimationFrame(frame);
  pollCaptures();
  pollRunState();
}

start();
