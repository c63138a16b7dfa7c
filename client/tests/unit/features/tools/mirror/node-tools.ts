// The Node side of the format tests (the unit tests are type-checked with the page's types, so
// Node's modules are loaded by name at run time): temporary files and external programs.

interface ChildProcess { execFileSync(cmd: string, args: string[], opts?: { input?: string | Uint8Array; stdio?: string[] }): Uint8Array }
interface Fs { mkdtempSync(prefix: string): string; readFileSync(path: string | URL): Uint8Array; writeFileSync(path: string, data: Uint8Array): void }

const load = <T>(name: string): Promise<T> => import(/* @vite-ignore */ name) as Promise<T>;

export interface NodeTools {
  /** Runs a program; its standard output as text. */
  run(cmd: string, args: string[], input?: string): string;
  /** Runs a program; its standard output as bytes. */
  runBytes(cmd: string, args: string[], input?: string): Uint8Array;
  /** Writes a file into this run's temporary folder; its path. */
  writeTemp(name: string, bytes: Uint8Array): string;
  temp(name: string): string;
  readBytes(path: string | URL): Uint8Array;
}

export async function nodeTools(): Promise<NodeTools> {
  const [cp, fs, os] = await Promise.all([load<ChildProcess>('node:child_process'), load<Fs>('node:fs'), load<{ tmpdir(): string }>('node:os')]);
  const dir = fs.mkdtempSync(`${os.tmpdir()}/mirror-formats-`);
  const runBytes = (cmd: string, args: string[], input?: string) =>
    new Uint8Array(cp.execFileSync(cmd, args, { input, stdio: ['pipe', 'pipe', 'pipe'] }));
  return {
    runBytes,
    run: (cmd, args, input) => new TextDecoder().decode(runBytes(cmd, args, input)),
    writeTemp(name, bytes) {
      fs.writeFileSync(`${dir}/${name}`, bytes);
      return `${dir}/${name}`;
    },
    temp: (name) => `${dir}/${name}`,
    readBytes: (path) => new Uint8Array(fs.readFileSync(path)),
  };
}
