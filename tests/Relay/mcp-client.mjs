// An AI client as the world writes them: the MCP TypeScript SDK's client drives the relay
// program over stdio. Prints one JSON object with what each step gave; the C++ test reads it.
//   node mcp-client.mjs SDK_DIR RELAY_PROGRAM VOICE_ID
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [sdkDir, relayProgram, voiceId] = process.argv.slice(2);
const sdk = (file) => pathToFileURL(path.join(sdkDir, 'node_modules/@modelcontextprotocol/sdk/dist/esm', file)).href;
const { Client } = await import(sdk('client/index.js'));
const { StdioClientTransport } = await import(sdk('client/stdio.js'));
const { LATEST_PROTOCOL_VERSION } = await import(sdk('types.js'));

const out = { clientProtocolVersion: LATEST_PROTOCOL_VERSION };
const transport = new StdioClientTransport({ command: relayProgram, args: [], env: process.env, stderr: 'pipe' });
let stderr = '';
transport.stderr?.on('data', (chunk) => { stderr += chunk; });
const client = new Client({ name: 'quorvel-relay-test', version: '1.0.0' });
const call = async (name, args) => {
  const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 120000 });
  return { isError: result.isError, content: result.content };
};
const names = async () => (await client.listTools()).tools.map((t) => ({ name: t.name, description: t.description }));
try {
  await client.connect(transport);
  const exited = new Promise((resolve) => transport._process.once('exit', (code, signal) => resolve({ code, signal })));
  out.serverVersion = client.getServerVersion();
  out.capabilities = client.getServerCapabilities();
  out.toolsWithoutApp = await names();
  // The app is not running: reading aloud launches it from its desktop entry.
  out.read = await call('read_text_aloud', { text: 'The relay test reads this aloud.', voiceId });
  out.toolsWithApp = await names();
  out.reminder = await call('propose_reminder', { title: 'Water the plants' });
  out.recording = await call('start_recording', {});
  out.approve = await call('approve_pending', { id: 'anything' });
  out.status = await call('assistant_status', {});
  await client.close();
  out.exit = await exited;
} catch (error) {
  out.error = String(error?.stack ?? error);
}
out.stderr = stderr;
process.stdout.write(JSON.stringify(out) + '\n');
process.exit(0);
