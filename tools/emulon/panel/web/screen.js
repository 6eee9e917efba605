// The screen, drawn from the page's state in the layout of the tool's SVG
// screen: a 10 x 8 division graticule, one trace per channel on its own
// range and at its own position, the trigger level and time, the cursors,
// and the scales under it. Its text grows in a narrow window, so that it
// stays legible.
import { drawSpectrum } from './fft.js';

export const channelColours = { A: '#f0e040', B: '#40d0f0', C: '#f05060', D: '#60e060' };
const triggerColour = '#ff7030';
const cursorColour = '#e0e0e0';

export const divPx = 80;
export const xDivs = 10, yDivs = 8, left = 40, top = 50;
export const width = divPx * xDivs, height = divPx * yDivs;
export const screenSize = { width: left * 2 + width, height: top + height + 80 };
// The smallest text on the screen, in the window's pixels.
const smallestTextPx = 11;

// Canvas pixels follow the device's, so that traces are crisp; drawing is in
// screen units. Returns the context and the text size in screen units.
function fit(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const cssWidth = canvas.clientWidth || screenSize.width;
  const pixelsWide = Math.round(cssWidth * ratio);
  const pixelsHigh = Math.round(pixelsWide * screenSize.height / screenSize.width);
  if (canvas.width !== pixelsWide || canvas.height !== pixelsHigh) {
    canvas.width = pixelsWide;
    canvas.height = pixelsHigh;
  }
  const context = canvas.getContext('2d');
  const scale = pixelsWide / screenSize.width;
  context.setTransform(scale, 0, 0, scale, 0, 0);
  const unitsPerCssPixel = screenSize.width / cssWidth;
  // Lines at least as wide in the window as on a full-size screen, so that a small one keeps them solid.
  return { context, text: Math.max(14, smallestTextPx * unitsPerCssPixel), line: Math.max(1, unitsPerCssPixel) };
}

// The screen row of volts on a channel of full scale F, whose zero lies
// position divisions above the middle: -F to +F spans the eight divisions.
export function rowOf(volts, fullScale, position = 0) {
  return top + height / 2 - (volts / fullScale) * (height / 2) - position * divPx;
}
const clampRow = (row) => Math.min(top + height, Math.max(top, row));
export const voltsAt = (row, fullScale, position = 0) =>
  ((top + height / 2 - position * divPx - row) / (height / 2)) * fullScale;

export function graticule(context) {
  context.fillStyle = '#181818';
  context.fillRect(0, 0, screenSize.width, screenSize.height);
  context.fillStyle = '#050a05';
  context.fillRect(left, top, width, height);
  context.lineWidth = 1;
  context.strokeStyle = '#3a3a3a';
  context.beginPath();
  for (let i = 1; i < xDivs; i++) { context.moveTo(left + i * divPx, top); context.lineTo(left + i * divPx, top + height); }
  for (let i = 1; i < yDivs; i++) { context.moveTo(left, top + i * divPx); context.lineTo(left + width, top + i * divPx); }
  context.stroke();
  context.strokeStyle = '#606060';
  context.beginPath();
  const midX = left + width / 2, midY = top + height / 2;
  for (let i = 1; i < xDivs * 5; i++) { const x = left + (i * divPx) / 5; context.moveTo(x, midY - 4); context.lineTo(x, midY + 4); }
  for (let i = 1; i < yDivs * 5; i++) { const t = top + (i * divPx) / 5; context.moveTo(midX - 4, t); context.lineTo(midX + 4, t); }
  context.stroke();
  context.strokeStyle = '#707070';
  context.lineWidth = 2;
  context.strokeRect(left, top, width, height);
}

function trace(context, channel, count, position, line) {
  const values = channel.values;
  if (values.length === 0) return;
  const scale = channel.volts_per_count;
  context.strokeStyle = channelColours[channel.name];
  context.lineWidth = 1.5 * line;
  context.beginPath();
  // Past a few samples a column, each column's extremes are drawn.
  const step = Math.max(1, Math.floor(values.length / (width * 2)));
  for (let i = 0; i < values.length; i += step) {
    const x = left + (i / count) * width;
    let low = values[i], high = values[i];
    for (let j = i + 1; j < Math.min(values.length, i + step); j++) { low = Math.min(low, values[j]); high = Math.max(high, values[j]); }
    const a = clampRow(rowOf(low * scale, channel.range_volts, position));
    if (i === 0) context.moveTo(x, a); else context.lineTo(x, a);
    if (high !== low) context.lineTo(x, clampRow(rowOf(high * scale, channel.range_volts, position)));
  }
  context.stroke();
}

// A channel's zero: a small flag at the left edge, in its colour.
function zeroMarker(context, name, row, text) {
  const y = clampRow(row);
  context.fillStyle = channelColours[name];
  context.beginPath();
  context.moveTo(left - 2, y);
  context.lineTo(left - 16, y - 8);
  context.lineTo(left - 16, y + 8);
  context.fill();
  context.font = `bold ${text * 0.7}px monospace`;
  context.textAlign = 'right';
  context.textBaseline = 'middle';
  context.fillStyle = '#000';
  context.fillText(name, left - 5, y);
  context.textBaseline = 'alphabetic';
}

function triggerMarks(context, capture, triggerScale, format, text) {
  const trigger = capture.trigger;
  if (!trigger) return;
  if (triggerScale) {
    const level = clampRow(rowOf(trigger.level_volts, triggerScale.volts, triggerScale.position));
    context.strokeStyle = triggerColour;
    context.setLineDash([8, 6]);
    context.lineWidth = 1;
    context.beginPath();
    context.moveTo(left, level);
    context.lineTo(left + width, level);
    context.stroke();
    context.setLineDash([]);
    context.fillStyle = triggerScale.colour;
    context.beginPath();
    context.moveTo(left + width + 2, level);
    context.lineTo(left + width + 14, level - 7);
    context.lineTo(left + width + 14, level + 7);
    context.fill();
  }
  // Only a block its trigger started has a trigger point to mark.
  if (capture.start !== 'triggered') return;
  // Time 0 is the trigger event.
  const at = -capture.first_time_seconds / capture.interval_seconds;
  context.fillStyle = triggerColour;
  if (at >= 0 && at <= capture.samples) {
    const x = left + (at / capture.samples) * width;
    context.strokeStyle = triggerColour;
    context.setLineDash([3, 5]);
    context.beginPath();
    context.moveTo(x, top);
    context.lineTo(x, top + height);
    context.stroke();
    context.setLineDash([]);
    context.beginPath();
    context.moveTo(x - 8, top - 14);
    context.lineTo(x + 8, top - 14);
    context.lineTo(x, top - 2);
    context.fill();
    return;
  }
  // Off the screen: an arrow at the edge it lies beyond, with its time from the screen's first sample.
  const before = at < 0;
  const x = before ? left + 4 : left + width - 4;
  const y = top + 16;
  context.beginPath();
  context.moveTo(x, y);
  context.lineTo(x + (before ? 18 : -18), y - 10);
  context.lineTo(x + (before ? 18 : -18), y + 10);
  context.fill();
  context.font = `${text}px monospace`;
  context.textAlign = before ? 'left' : 'right';
  context.textBaseline = 'middle';
  context.fillText(`T ${format(-capture.first_time_seconds, 's')}`, x + (before ? 24 : -24), y);
  context.textBaseline = 'alphabetic';
}

function cursorLines(context, capture, cursors, scaleOf) {
  if (!cursors || !cursors.on) return;
  context.strokeStyle = cursorColour;
  context.setLineDash([6, 4]);
  context.lineWidth = 1;
  context.beginPath();
  const window = capture.samples * capture.interval_seconds;
  for (const t of [cursors.t1, cursors.t2]) {
    const x = left + ((t - capture.first_time_seconds) / window) * width;
    if (x >= left && x <= left + width) { context.moveTo(x, top); context.lineTo(x, top + height); }
  }
  const scale = scaleOf(cursors.channel);
  if (scale) {
    for (const v of [cursors.v1, cursors.v2]) {
      const row = rowOf(v, scale.volts, scale.position);
      if (row >= top && row <= top + height) { context.moveTo(left, row); context.lineTo(left + width, row); }
    }
  }
  context.stroke();
  context.setLineDash([]);
}

// Labels laid out left to right, wrapping onto a second row when the text is large.
function labelRow(context, labels, text) {
  context.font = `${text}px monospace`;
  context.textAlign = 'left';
  let x = left, y = top + height + text * 1.6;
  for (const { textOf, colour } of labels) {
    const w = context.measureText(textOf).width;
    if (x > left && x + w > left + width) { x = left; y += text * 1.3; }
    context.fillStyle = colour;
    context.fillText(textOf, x, y);
    x += w + text * 1.5;
  }
}

// state: { model, capture (or null), view ('time' | 'fft'), fftChannel, positions {A: divisions},
//          triggerScale: {volts, colour, position} or null, cursors, timePerDiv (seconds) }
export function drawScreen(canvas, state, format) {
  const { context, text, line } = fit(canvas);
  graticule(context);
  const capture = state.capture;
  context.font = `${text * 1.2}px monospace`;
  context.textBaseline = 'alphabetic';
  context.fillStyle = '#d0d0d0';
  context.textAlign = 'left';
  context.fillText(`Emulon ${state.model}`, left, top - 18);
  if (!capture) return null;
  if (state.view === 'fft') {
    const channel = capture.channels.find((c) => c.name === state.fftChannel) || capture.channels[0];
    return drawSpectrum(context, capture, channel, { left, top, width, height, xDivs, yDivs, text, line,
                                                     colour: channelColours[channel.name] },
                        format, labelRow);
  }
  const position = (name) => (state.positions && state.positions[name]) || 0;
  // Channel A drawn last, on top.
  for (const channel of [...capture.channels].reverse()) trace(context, channel, capture.samples, position(channel.name), line);
  for (const channel of capture.channels) zeroMarker(context, channel.name, rowOf(0, channel.range_volts, position(channel.name)), text);
  triggerMarks(context, capture, state.triggerScale, format, text);
  const scaleOf = (name) => {
    const channel = capture.channels.find((c) => c.name === name);
    return channel ? { volts: channel.range_volts, position: position(name) } : null;
  };
  cursorLines(context, capture, state.cursors, scaleOf);
  if (capture.trigger && capture.mode !== 'stream') {
    const t = capture.trigger;
    context.font = `${text * 1.2}px monospace`;
    context.fillStyle = '#d0d0d0';
    context.textAlign = 'right';
    context.fillText(`Trig ${t.source} ${t.direction} ${format(t.level_volts, 'V')}`, left + width, top - 18);
  }
  const labels = capture.channels.map((channel) => ({
    textOf: `${channel.name} ${format((channel.range_volts * 2) / yDivs, 'V')}/div ${channel.coupling.toUpperCase()}`,
    colour: channelColours[channel.name] }));
  labels.push({ textOf: `${format(state.timePerDiv, 's')}/div`, colour: '#ffffff' });
  labelRow(context, labels, text);
  return null;
}

// Where a pointer lies in screen units.
export function screenPoint(canvas, event) {
  const box = canvas.getBoundingClientRect();
  return { x: ((event.clientX - box.left) / box.width) * screenSize.width,
           y: ((event.clientY - box.top) / box.height) * screenSize.height };
}
