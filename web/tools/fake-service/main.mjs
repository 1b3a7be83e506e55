#!/usr/bin/env node
// Runs the fake service until stopped:
//   node tools/fake-service/main.mjs [--port N] [--host H] [--allow-origin ORIGIN]...
// and prints one line of JSON with its address once it listens.
import { startFakeService } from "./server.mjs";

const options = { port: 0, host: "127.0.0.1", allowedOrigins: [] };
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i += 1) {
  const value = args[i + 1];
  if (args[i] === "--port") options.port = Number(value);
  else if (args[i] === "--host") options.host = value;
  else if (args[i] === "--allow-origin") options.allowedOrigins.push(value);
  else {
    console.error(`unknown option ${args[i]}`);
    process.exit(2);
  }
  i += 1;
}

const service = await startFakeService(options);
console.log(JSON.stringify({ origin: service.origin, realtimeUrl: service.realtimeUrl }));
const stop = () => service.close().then(() => process.exit(0));
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
