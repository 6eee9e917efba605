// The measurement table: the numbers the server computed for each channel
// (the same that `emulon capture --summary json` prints), in SI units.

const prefixes = [[1e9, 'G'], [1e6, 'M'], [1e3, 'k'], [1, ''], [1e-3, 'm'], [1e-6, 'µ'], [1e-9, 'n'], [1e-12, 'p']];

// 1.23 mV, 4.56 kHz: three significant digits and an SI prefix.
export function withUnit(value, unit) {
  if (value === null || value === undefined || !Number.isFinite(value)) return '—';
  if (value === 0) return `0 ${unit}`;
  const magnitude = Math.abs(value);
  const [factor, prefix] = prefixes.find(([f]) => magnitude >= f * 0.9995) || prefixes[prefixes.length - 1];
  return `${(value / factor).toPrecision(3)} ${prefix}${unit}`;
}

const percent = (fraction) => (fraction === null || fraction === undefined ? '—' : `${(fraction * 100).toFixed(1)} %`);

// [key, how it is shown] in the table's order.
const columns = [['min', 'V'], ['max', 'V'], ['pk_pk', 'V'], ['mean', 'V'], ['rms', 'V'], ['frequency', 'Hz'],
                 ['period', 's'], ['rise_time', 's'], ['fall_time', 's'], ['duty_cycle', percent]];

export function measurementRows(capture, colours) {
  return capture.channels.map((channel) => {
    const row = document.createElement('tr');
    row.style.color = colours[channel.name];
    const name = Object.assign(document.createElement('th'), { textContent: channel.name, scope: 'row' });
    const cells = columns.map(([key, unit]) => {
      const value = channel.measurements[key];
      const cell = document.createElement('td');
      cell.textContent = typeof unit === 'function' ? unit(value) : withUnit(value, unit);
      cell.dataset.measure = `${key}-${channel.name}`;
      return cell;
    });
    row.replaceChildren(name, ...cells);
    return row;
  });
}
