// Measurements of one channel of a capture, in volts, and the frequency from
// the crossings of the mean, given only when two whole periods are seen.
export function measure(channel, intervalSeconds) {
  const values = channel.values;
  const n = values.length;
  if (n === 0) return null;
  const scale = channel.volts_per_count;
  let low = Infinity, high = -Infinity, sum = 0, squares = 0;
  for (let i = 0; i < n; i++) {
    const v = values[i] * scale;
    if (v < low) low = v;
    if (v > high) high = v;
    sum += v;
    squares += v * v;
  }
  const mean = sum / n;
  return { min: low, max: high, peakToPeak: high - low, mean, rms: Math.sqrt(squares / n),
           frequency: frequencyOf(values, scale, mean, high - low, intervalSeconds) };
}

// Rising crossings of the mean, with a hysteresis of a tenth of the
// peak-to-peak so that noise makes none; frequency from the first to the last.
function frequencyOf(values, scale, mean, peakToPeak, intervalSeconds) {
  if (!(peakToPeak > 0) || !(intervalSeconds > 0)) return null;
  const band = peakToPeak * 0.1;
  let below = false, first = -1, last = -1, crossings = 0;
  for (let i = 0; i < values.length; i++) {
    const v = values[i] * scale;
    if (v < mean - band) below = true;
    else if (below && v >= mean) {
      below = false;
      if (first < 0) first = i;
      last = i;
      crossings++;
    }
  }
  if (crossings < 3) return null;  // fewer than two periods between the crossings
  return (crossings - 1) / ((last - first) * intervalSeconds);
}

const prefixes = [[1e9, 'G'], [1e6, 'M'], [1e3, 'k'], [1, ''], [1e-3, 'm'], [1e-6, 'µ'], [1e-9, 'n'], [1e-12, 'p']];

// 1.23 mV, 4.56 kHz: three significant digits and an SI prefix.
export function withUnit(value, unit) {
  if (value === null || value === undefined || !Number.isFinite(value)) return '—';
  if (value === 0) return `0 ${unit}`;
  const magnitude = Math.abs(value);
  const [factor, prefix] = prefixes.find(([f]) => magnitude >= f * 0.9995) || prefixes[prefixes.length - 1];
  return `${(value / factor).toPrecision(3)} ${prefix}${unit}`;
}
