#!/usr/bin/env -S node --no-warnings
// wasi-host.mjs MODULE [ARGUMENT...]: runs a WASI (preview 1) command module
// with Node.js's WASI on this process's standard streams, and exits with its
// status. --no-warnings: Node's would land on the module's standard error.
//
// HELLOWORLD_WASI_TRACE=FILE: appends to FILE, in the form of strace -y, a
// line for each call that names a descriptor N, shown as "N<fd N>":
// "fd_write(N<fd N>, "bytes") = written", the bytes as JSON, or
// "name(N<fd N>) = 0"; or "= -1 (errno E)", E being WASI's error number.
import { closeSync, openSync, readFileSync, writeSync } from 'node:fs';
import { WASI } from 'node:wasi';
// The global process, not node:process's named exports: importing those
// reads process.stdout, which makes a pipe on descriptor 1 non-blocking and
// leaves it so for the caller.
const { argv, env, exit } = process;

const [path, ...args] = argv.slice(2);
const { HELLOWORLD_WASI_TRACE: tracePath, ...moduleEnv } = env;
const wasi = new WASI({ version: 'preview1', args: [path, ...args], env: moduleEnv, returnOnExit: true });

let memory; // the module's, once it is instantiated
const view = () => new DataView(memory.buffer);

// What a call names: its descriptor, and for fd_write the bytes its iovecs hold.
const fd = (n) => `${n}<fd ${n}>`;
function described(name, params) {
  if (name === 'fd_write') {
    const [n, iovs, count] = params;
    let bytes = '';
    for (let i = 0; i < count; ++i) {
      const buffer = view().getUint32(iovs + 8 * i, true);
      const length = view().getUint32(iovs + 8 * i + 4, true);
      bytes += Buffer.from(memory.buffer, buffer, length).toString('latin1');
    }
    return `${fd(n)}, ${JSON.stringify(bytes)}`;
  }
  return /^fd_/.test(name) ? fd(params[0]) : undefined;
}

let imports = { wasi_snapshot_preview1: wasi.wasiImport };
if (tracePath) {
  const trace = openSync(tracePath, 'a');
  const traced = {};
  for (const [name, call] of Object.entries(imports.wasi_snapshot_preview1)) {
    traced[name] = (...params) => {
      const named = described(name, params);
      const result = call(...params); // proc_exit throws, and names no descriptor
      const written = name === 'fd_write' && result === 0 ? view().getUint32(params[3], true) : 0;
      if (named) {
        writeSync(trace, `${name}(${named}) = ${result === 0 ? written : `-1 (errno ${result})`}\n`);
      }
      return result;
    };
  }
  imports = { wasi_snapshot_preview1: traced };
  process.on('exit', () => closeSync(trace));
}

const module = await WebAssembly.compile(readFileSync(path));
const instance = await WebAssembly.instantiate(module, imports);
memory = instance.exports.memory;
exit(wasi.start(instance) ?? 0);
