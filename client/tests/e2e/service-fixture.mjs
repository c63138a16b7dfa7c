// The service binary for browser tests: started on SQLite in a temp folder with codes written to
// its log, and the codes read back from that log.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const serviceBinary = process.env.VELLAM_SERVICE_BIN || path.resolve(here, '../../../build/service/vellam-service');

/** Starts the service for pages served from `corsOrigin`; resolves once it listens. */
export async function startService(corsOrigin, extraArgs = []) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vellam-cloud-e2e-'));
  const service = { child: null, base: '', dataDir, log: '' };
  service.child = spawn(serviceBinary, [
    '--listen', '127.0.0.1:0', '--data-dir', dataDir, '--local-codes', '--cors-origins', corsOrigin, ...extraArgs,
  ], { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not start:\n${service.log}`)), 15000);
    const onData = (chunk) => {
      service.log += chunk;
      const m = /"event":"listening"[^\n]*"port":(\d+)/.exec(service.log);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    };
    service.child.stdout.on('data', onData);
    service.child.stderr.on('data', onData);
    service.child.on('exit', (code) => reject(new Error(`service exited (${code}):\n${service.log}`)));
  });
  service.base = `http://127.0.0.1:${port}`;
  return service;
}

/** The newest code the service logged for a target and purpose. */
export async function codeFromLog(service, target, purpose) {
  for (let i = 0; i < 50; i += 1) {
    const lines = service.log.split('\n').filter((l) => l.includes('"local_code"') && l.includes(`"target":"${target}"`) && l.includes(`"purpose":"${purpose}"`));
    if (lines.length) return JSON.parse(lines.at(-1)).code;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no ${purpose} code for ${target} in the service log`);
}
