// The FFT view: the magnitude spectrum of one channel of a capture, in dBV
// (dB of 1 V RMS), through a Hann window, with its peak marked. Computed
// once per capture and channel.

const topDbv = 20, dbPerDiv = 20;
// The transform takes at most this many samples, zero-padded to eight times
// as many points, so that a peak falls between fine bins.
const maxSamples = 1 << 16, padding = 8;

// In-place radix-2 transform of re and im (their length a power of two).
function transform(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) { [re[i], re[j]] = [re[j], re[i]]; [im[i], im[j]] = [im[j], im[i]]; }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const angle = (-2 * Math.PI) / size;
    const wr = Math.cos(angle), wi = Math.sin(angle);
    for (let start = 0; start < n; start += size) {
      let cr = 1, ci = 0;
      for (let k = 0; k < size / 2; k++) {
        const a = start + k, b = a + size / 2;
        const tr = re[b] * cr - im[b] * ci, ti = re[b] * ci + im[b] * cr;
        re[b] = re[a] - tr; im[b] = im[a] - ti;
        re[a] += tr; im[a] += ti;
        [cr, ci] = [cr * wr - ci * wi, cr * wi + ci * wr];
      }
    }
  }
}

// { dbv: Float64Array over 0 .. fs/2, binHz, peak: { frequency, dbv } }
export function spectrum(channel, intervalSeconds) {
  const count = Math.min(channel.values.length, maxSamples);
  let points = 1;
  while (points < count * padding) points <<= 1;
  const re = new Float64Array(points), im = new Float64Array(points);
  const scale = channel.volts_per_count;
  let windowSum = 0;
  for (let i = 0; i < count; i++) {
    const w = count > 1 ? 0.5 * (1 - Math.cos((2 * Math.PI * i) / (count - 1))) : 1;
    re[i] = channel.values[i] * scale * w;
    windowSum += w;
  }
  transform(re, im);
  const bins = points / 2 + 1;
  const dbv = new Float64Array(bins);
  for (let k = 0; k < bins; k++) {
    // Peak amplitude of a sine at bin k, then its RMS.
    const peak = (Math.hypot(re[k], im[k]) * (k === 0 ? 1 : 2)) / windowSum;
    dbv[k] = 20 * Math.log10(Math.max(peak / (k === 0 ? 1 : Math.SQRT2), 1e-12));
  }
  const binHz = 1 / (points * intervalSeconds);
  let best = 1;
  for (let k = 2; k < bins; k++) if (dbv[k] > dbv[best]) best = k;
  // The peak between bins, from the parabola through it and its neighbours.
  let offset = 0;
  if (best > 0 && best < bins - 1) {
    const a = dbv[best - 1], b = dbv[best], c = dbv[best + 1];
    const curve = a - 2 * b + c;
    if (curve < 0) offset = (0.5 * (a - c)) / curve;
  }
  return { dbv, binHz, peak: { frequency: (best + offset) * binHz, dbv: dbv[best] } };
}

const cache = { key: '', result: null };

export function drawSpectrum(context, capture, channel, box, format, labelRow) {
  const key = `${capture.number}:${channel.name}`;
  if (cache.key !== key) {
    cache.result = spectrum(channel, capture.interval_seconds);
    cache.key = key;
  }
  const { dbv, binHz, peak } = cache.result;
  const { left, top, width, height, yDivs, xDivs, text, line, colour } = box;
  const span = (dbv.length - 1) * binHz;
  const rowOf = (value) => top + ((topDbv - value) / (dbPerDiv * yDivs)) * height;
  const clamp = (row) => Math.min(top + height, Math.max(top, row));
  context.strokeStyle = colour;
  context.lineWidth = 1.2 * line;
  context.beginPath();
  // One column at a time: the largest bin that falls into it.
  const perColumn = dbv.length / width;
  for (let x = 0; x < width; x++) {
    let high = -Infinity;
    for (let k = Math.floor(x * perColumn); k < Math.max(Math.floor((x + 1) * perColumn), Math.floor(x * perColumn) + 1) && k < dbv.length; k++)
      high = Math.max(high, dbv[k]);
    const row = clamp(rowOf(high));
    if (x === 0) context.moveTo(left + x, row); else context.lineTo(left + x, row);
  }
  context.stroke();
  const px = left + (peak.frequency / span) * width, py = clamp(rowOf(peak.dbv));
  context.fillStyle = '#ffffff';
  context.beginPath();
  context.moveTo(px, py - 4);
  context.lineTo(px - 8, py - 18);
  context.lineTo(px + 8, py - 18);
  context.fill();
  context.font = `${text}px monospace`;
  context.textAlign = px > left + width / 2 ? 'right' : 'left';
  context.fillText(`${format(peak.frequency, 'Hz')}  ${peak.dbv.toFixed(1)} dBV`, px + (px > left + width / 2 ? -12 : 12), Math.max(top + text, py - 22));
  context.font = `${text * 1.2}px monospace`;
  context.textAlign = 'right';
  context.fillText(`FFT ${channel.name}, Hann`, left + width, top - 18);
  labelRow(context, [{ textOf: `${dbPerDiv} dB/div, top ${topDbv} dBV`, colour },
                     { textOf: `${format(span / xDivs, 'Hz')}/div`, colour: '#ffffff' }], text);
  return peak;
}
