// The panel's HTTP interface, as the page uses it. The token comes from the
// URL's fragment, which the browser never sends anywhere.
const token = new URLSearchParams(location.hash.slice(1)).get('token') || '';

async function call(method, path, body) {
  const options = { method, headers: { Authorization: `Bearer ${token}` } };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  const json = response.status === 204 ? null : await response.json().catch(() => null);
  return { status: response.status, json };
}

export const getUnit = () => call('GET', '/api/unit');
export const getSettings = () => call('GET', '/api/settings');
export const putSettings = (update) => call('PUT', '/api/settings', update);
// request: {mode} and/or {trigger_mode}.
export const setRunMode = (request) => call('POST', '/api/run', request);
export const getRunMode = () => call('GET', '/api/run');


// The newest capture numbered above after, or null when none came within the server's wait.
export async function nextCapture(after) {
  const { status, json } = await call('GET', `/api/capture?after=${after}`);
  if (status === 204) return null;
  if (status !== 200) throw new Error(json ? json.error : `capture: HTTP ${status}`);
  for (const channel of json.channels) channel.values = countsOf(channel.counts);
  return json;
}

// base64 of little-endian int16 counts.
function countsOf(text) {
  const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const view = new DataView(bytes.buffer);
  const counts = new Int16Array(bytes.length / 2);
  for (let i = 0; i < counts.length; i++) counts[i] = view.getInt16(2 * i, true);
  return counts;
}

// The file and its metadata, as the browser downloads them.
export async function download(format) {
  const headers = { Authorization: `Bearer ${token}` };
  for (const [query, name] of [[``, `capture.${format}`], [`&metadata=1`, `capture.${format}.json`]]) {
    const response = await fetch(`/api/export?format=${format}${query}`, { headers });
    if (!response.ok) {
      const json = await response.json().catch(() => null);
      throw new Error(json ? json.error : `export: HTTP ${response.status}`);
    }
    const url = URL.createObjectURL(await response.blob());
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }
}
