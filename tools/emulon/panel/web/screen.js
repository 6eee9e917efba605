// The screen, drawn from the page's state in the layout of the tool's SVG
// screen: a 10 x 8 division graticule, one trace per channel on its own
// range, the trigger level and time, and the scales under it.
export const channelColours = { A: '#f0e040', B: '#40d0f0', C: '#f05060', D: '#60e060' };
const triggerColour = '#ff7030';

const divPx = 80, xDivs = 10, yDivs = 8, left = 40, top = 50;
const width = divPx * xDivs, height = divPx * yDivs;
export const screenSize = { width: left * 2 + width, height: top + height + 60 };

// Canvas pixels follow the device's, so that traces are crisp; drawing is in screen units.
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
  return context;
}

// The centre line is 0 V; -F to +F spans the eight vertical divisions.
function y(volts, fullScale) {
  const value = top + height / 2 - (volts / fullScale) * (height / 2);
  return Math.min(top + height, Math.max(top, value));
}

function graticule(context) {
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

function trace(context, channel, count) {
  const values = channel.values;
  if (values.length === 0) return;
  const scale = channel.volts_per_count;
  context.strokeStyle = channelColours[channel.name];
  context.lineWidth = 1.5;
  context.beginPath();
  for (let i = 0; i < values.length; i++) {
    const x = left + (i / count) * width;
    const level = y(values[i] * scale, channel.range_volts);
    if (i === 0) context.moveTo(x, level); else context.lineTo(x, level);
  }
  context.stroke();
}

function triggerMarks(context, capture, triggerScale) {
  const trigger = capture.trigger;
  if (!trigger) return;
  if (triggerScale) {
    const level = y(trigger.level_volts, triggerScale.volts);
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
  // Time 0 is the trigger event.
  const at = -capture.first_time_seconds / capture.interval_seconds;
  if (!(at >= 0 && at <= capture.samples)) return;
  const x = left + (at / capture.samples) * width;
  context.strokeStyle = triggerColour;
  context.setLineDash([3, 5]);
  context.beginPath();
  context.moveTo(x, top);
  context.lineTo(x, top + height);
  context.stroke();
  context.setLineDash([]);
  context.fillStyle = triggerColour;
  context.beginPath();
  context.moveTo(x - 8, top - 14);
  context.lineTo(x + 8, top - 14);
  context.lineTo(x, top - 2);
  context.fill();
}

// state: { model, capture (or null), triggerScale: {volts, colour} or null, labels: {time, channels: [...]} }
export function drawScreen(canvas, state, format) {
  const context = fit(canvas);
  graticule(context);
  const capture = state.capture;
  context.font = '18px monospace';
  context.textBaseline = 'alphabetic';
  context.fillStyle = '#d0d0d0';
  context.textAlign = 'left';
  context.fillText(`Emulon ${state.model}`, left, top - 18);
  if (!capture) return;
  // Channel A drawn last, on top.
  for (const channel of [...capture.channels].reverse()) trace(context, channel, capture.samples);
  triggerMarks(context, capture, state.triggerScale);
  if (capture.trigger) {
    const t = capture.trigger;
    context.fillStyle = '#d0d0d0';
    context.textAlign = 'right';
    context.fillText(`Trig ${t.source} ${t.direction} ${format(t.level_volts, 'V')}, ${t.delay_percent}%`, left + width, top - 18);
  }
  const row = top + height + 30;
  context.font = '14px monospace';
  context.textAlign = 'left';
  capture.channels.forEach((channel, index) => {
    context.fillStyle = channelColours[channel.name];
    context.fillText(`${channel.name}  ${format((channel.range_volts * 2) / yDivs, 'V')}/div  ${channel.coupling.toUpperCase()}`,
                     left + index * 165, row);
  });
  context.fillStyle = '#ffffff';
  context.textAlign = 'right';
  context.fillText(`${format((capture.samples * capture.interval_seconds) / xDivs, 's')}/div`, left + width, row);
}
