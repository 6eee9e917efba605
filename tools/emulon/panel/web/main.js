// The panel: one state object that the screen is drawn from on every
// animation frame, fed by a long poll of the newest capture.
import { download, getRunMode, getSettings, getUnit, nextCapture, setRunMode } from './api.js';
import { Controls } from './controls.js';
import { measure, withUnit } from './measurements.js';
import { channelColours, drawScreen } from './screen.js';

const state = { unit: null, settings: null, mode: 'stop', capture: null, measured: [], error: '' };
// For tests and the curious: frames drawn and captures shown.
window.panelStats = { frames: 0, captures: 0, lastCapture: 0 };

const $ = (selector) => document.querySelector(selector);

function triggerScale() {
  const capture = state.capture;
  if (!capture || !capture.trigger) return null;
  if (capture.trigger.source === 'ext') return { volts: state.unit.external_range_volts, colour: '#d0d0d0' };
  const channel = capture.channels.find((c) => c.name === capture.trigger.source);
  return channel ? { volts: channel.range_volts, colour: channelColours[channel.name] } : null;
}

function showStatus() {
  const capture = state.capture;
  const parts = [state.mode.toUpperCase()];
  if (capture) {
    parts.push(`#${capture.number}`, `${withUnit(capture.interval_seconds, 's')}/sample`, `${capture.samples} samples`,
               capture.start);
  }
  if (state.error) parts.push(state.error);
  const status = $('#status');
  status.replaceChildren(parts.join(' · '));
  for (const name of capture ? capture.overflow : []) {
    const badge = Object.assign(document.createElement('span'), { className: 'badge', textContent: `${name} overflow` });
    status.append(badge);
  }
  for (const mode of ['run', 'single', 'stop', 'stream']) $(`#${mode}`).classList.toggle('active', state.mode === mode);
}

function showMeasurements() {
  const rows = state.measured.map(({ name, m }) => {
    const row = document.createElement('tr');
    row.style.color = channelColours[name];
    const cells = [name, withUnit(m.min, 'V'), withUnit(m.max, 'V'), withUnit(m.peakToPeak, 'V'), withUnit(m.mean, 'V'),
                   withUnit(m.rms, 'V'), withUnit(m.frequency, 'Hz')];
    row.replaceChildren(...cells.map((text, i) => {
      const cell = document.createElement(i === 0 ? 'th' : 'td');
      cell.textContent = text;
      if (i === 6) cell.dataset.measure = `frequency-${name}`;
      return cell;
    }));
    return row;
  });
  $('#measurements tbody').replaceChildren(...rows);
}

function frame() {
  drawScreen($('#screen'), { model: state.unit ? state.unit.model : '', capture: state.capture, triggerScale: triggerScale() },
             withUnit);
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
        state.measured = capture.channels.map((c) => ({ name: c.name, m: measure(c, capture.interval_seconds) }));
        window.panelStats.captures++;
        window.panelStats.lastCapture = capture.number;
        showMeasurements();
      }
      // A Single ends by itself: ask what the unit does now.
      if (state.mode === 'single') state.mode = (await getRunMode()).json.mode;
      state.error = '';
    } catch (error) {
      state.error = `lost the panel: ${error.message}`;
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
    showStatus();
  }
}

async function runMode(mode) {
  const { status, json } = await setRunMode(mode);
  $('#run-error').textContent = status === 200 ? '' : (json ? json.error : `HTTP ${status}`);
  if (json && json.mode) state.mode = json.mode;
  showStatus();
}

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
  state.controls = controls;
  controls.show((await getSettings()).json);
  state.mode = (await getRunMode()).json.mode;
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
      runMode(state.mode === 'stop' ? 'run' : 'stop');
    } else if (event.key === 's') {
      runMode('single');
    }
  });
  showStatus();
  requestAnimationFrame(frame);
  pollCaptures();
}

start();
