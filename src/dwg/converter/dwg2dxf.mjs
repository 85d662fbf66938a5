// Converts one DWG file into ASCII DXF text for Kavrel. Kavrel runs it as a
// process of its own (never inside the program), with a time limit, a memory
// limit and a cap on what it prints, in a private temporary folder.
//
//   node dwg2dxf.mjs INPUT.dwg HEADER.txt RECORDS.txt
//   node dwg2dxf.mjs --serve
//
// The second form keeps the converter warm for a running Kavrel: it compiles
// the WebAssembly module once, then converts one drawing per request line on
// standard input ({"input": …, "header": …, "records": …}, JSON), each in a
// worker thread of its own that ends with it (its own instance, memory and
// files; the next worker is made ready while none is converting). What a
// conversion prints comes back in frames on standard output, each a kind
// byte, a 32-bit little-endian length and that many bytes: 'R' once, when
// the first worker is ready; 'O' DXF text, 'E' the text of standard error
// and 'X' the end, with the exit status (as below) as a 32-bit integer.
//
// The DXF text goes to standard output; HEADER.txt receives the drawing's
// ANGBASE, ANGDIR, FILLETRAD, CHAMFERA, CHAMFERB, ELEVATION and THICKNESS,
// one "NAME value" line each, for the variables the DXF text may lack.
// RECORDS.txt receives what the DXF writer gets wrong about single records,
// as the reader found it in the drawing, one record a line:
//   LAYER handle off frozen frozen-in-new locked colour-index colour-rgb
//   COLOR handle colour-index colour-rgb
//   DIMSTYLE handle (colour-index colour-rgb) for DIMCLRD, DIMCLRE, DIMCLRT
//   CECOLOR colour-index colour-rgb
//   TEXT handle vertical-alignment
// (handles in upper-case hexadecimal, flags 0 or 1, the colour as stored:
// the signed index word and the 32 bits of method byte and RGB, in decimal).
// The writer gives every layer a negative colour (off) whatever the drawing
// says, takes the colours that files from 2004 on store by method byte for
// RGB (an index 0xC3000007 becomes 256), and writes no vertical alignment for
// the texts of R13 and R14 drawings. A COLOR line names an entity whose
// colour is stored that way; entities with a plain index word come out right.
// DIMSTYLE and CECOLOR lines likewise name dimension-style colours and the
// drawing's current colour stored by method (the writer puts the raw 32 bits
// into a style's colour groups and takes "by layer" for "by block").
// Exit status: 0 converted; 2 the reader refused the file and 3 the DXF
// writer failed (the first line of standard error says why, in words meant
// for the user); 4 the reader and 5 the writer faulted; 6 the writer stopped
// part-way, on an object it could not write: standard output has the text
// written until then, and the first line of standard error says why in the
// user's words (the lines after it are for the log).
import { readFileSync, rmdirSync, writeFileSync, writeSync } from 'node:fs';
import { basename } from 'node:path';
import { createInterface } from 'node:readline';
import { isMainThread, parentPort, workerData, Worker } from 'node:worker_threads';

import createModule from './node_modules/@mlightcad/libredwg-web/wasm/libredwg-web.js';

const READ_REFUSED = 2;
const WRITE_FAILED = 3;
const READ_FAULT = 4;
const WRITE_FAULT = 5;
const WRITE_STOPPED = 6;

// Where a conversion's text goes: straight to standard output and error, or
// in frames when it runs in a worker of the warm converter.
function frame(kind, bytes) {
  const head = Buffer.alloc(5);
  head[0] = kind.charCodeAt(0);
  head.writeUInt32LE(bytes.length, 1);
  writeAll(1, head);
  writeAll(1, bytes);
}

function sendOut(bytes) {
  if (isMainThread) {
    writeAll(1, bytes);
    return;
  }
  // Frames of at most 16 MiB, so that a length never nears the 32 bits.
  for (let at = 0; at < bytes.length; at += 1 << 24) frame('O', bytes.subarray(at, at + (1 << 24)));
}

function sendErr(text) {
  if (isMainThread) writeSync(2, text);
  else frame('E', Buffer.from(text, 'utf8'));
}

// The end of a conversion. In a worker the end frame goes out at once: the
// worker's own ending takes a few milliseconds more, which no one waits for.
function finish(status) {
  if (!isMainThread) {
    const word = Buffer.alloc(4);
    word.writeInt32LE(status);
    frame('X', word);
    Atomics.store(workerData.ended, 0, 1);
  }
  process.exit(status);
}

function fail(status, text) {
  sendErr(`${text}\n`);
  finish(status);
}

// The reader's error word is a set of bits; from 128 on the file could not be
// read. The highest bit set names the cause.
const CRITICAL = [
  [8192, 'the drawing needs more memory than the converter may use'],
  [4096, 'the file could not be read'],
  [2048, 'the file is not a DWG file the converter can read'],
  [1024, 'the converter met an internal error reading this file'],
  [512, 'a page of the file is missing or damaged'],
  [256, 'a section of the file is missing or damaged'],
  [128, 'the class list of the file is missing or damaged'],
];

function cause(code, fallback) {
  for (const [bit, text] of CRITICAL) {
    if (code & bit) return text;
  }
  return fallback;
}

// Every byte of the text reaches the pipe, however the reader on the other
// side paces it.
function writeAll(fd, bytes) {
  let at = 0;
  while (at < bytes.length) {
    try {
      at += writeSync(fd, bytes, at, bytes.length - at);
    } catch (e) {
      if (e.code !== 'EAGAIN') throw e;
    }
  }
}

const HEADER_NAMES = ['ANGBASE', 'ANGDIR', 'FILLETRAD', 'CHAMFERA', 'CHAMFERB', 'ELEVATION', 'THICKNESS'];

function headerLines(lib, data) {
  let text = '';
  for (const name of HEADER_NAMES) {
    let value;
    try {
      value = lib.dwg_dynapi_header_value(data, name);
    } catch {
      continue;
    }
    if (value !== null && typeof value === 'object') value = value.data;
    if (typeof value === 'number' && Number.isFinite(value)) text += `${name} ${value}\n`;
  }
  return text;
}

// A field of a record, or undefined when the reader has none by that name.
function field(lib, tio, name) {
  try {
    const value = lib.dwg_dynapi_entity_value(tio, name);
    return value !== null && typeof value === 'object' && 'data' in value ? value.data : value;
  } catch {
    return undefined;
  }
}

const flag = (v) => (v ? 1 : 0);
const TYPE_TEXT = 1;
const TYPE_LAYER = 51;
const TYPE_DIMSTYLE = 69;
const BY_METHOD = 0xc0;

// A colour's index word and its method byte with the 24 bits beside it, as
// two decimal words; the method is that of the colour, or else the top byte
// of its RGB value (the reader keeps it in either place).
function colorWords(color) {
  if (color === null || typeof color !== 'object' || !Number.isInteger(color.index)) return undefined;
  const rgb = Number.isInteger(color.rgb) ? color.rgb >>> 0 : 0;
  const method = Number.isInteger(color.method) && color.method !== 0 ? color.method & 0xff : rgb >>> 24;
  return { index: color.index, method, text: `${color.index} ${(((method << 24) | (rgb & 0xffffff)) >>> 0)}` };
}

function recordLines(lib, data, version) {
  const lines = [];
  // From R2000 on a layer's states are bits of its flag word: 1 frozen, 2
  // off, 4 frozen in new viewports, 8 locked; before, separate bits of the
  // record and a negative colour for off. The reader keeps that word as
  // `flag0`; its `flag` is the DXF form of group 70 (1 frozen, 2 frozen in new
  // viewports, 4 locked, with no bit for off), so it is never read here.
  const flagWord = version >= 'AC1015';
  let current;
  try {
    current = colorWords(lib.dwg_dynapi_header_value(data, 'CECOLOR')?.data);
  } catch {
    current = undefined;
  }
  if (current !== undefined && current.method >= BY_METHOD) lines.push(`CECOLOR ${current.text}`);
  const count = lib.dwg_get_num_objects(data);
  for (let i = 0; i < count; i++) {
    const obj = lib.dwg_get_object(data, i);
    if (!obj) continue;
    const type = lib.dwg_object_get_fixedtype(obj);
    if (type === TYPE_DIMSTYLE) {
      const tio = lib.dwg_object_to_object_tio(obj);
      if (!tio) continue;
      const colors = ['DIMCLRD', 'DIMCLRE', 'DIMCLRT'].map((k) => colorWords(field(lib, tio, k)));
      if (colors.some((c) => c === undefined) || !colors.some((c) => c.method >= BY_METHOD)) continue;
      const handle = lib.dwg_obj_get_handle_value(obj).toString(16).toUpperCase();
      lines.push(`DIMSTYLE ${handle} ${colors.map((c) => c.text).join(' ')}`);
      continue;
    }
    if (type === TYPE_LAYER) {
      const handle = lib.dwg_obj_get_handle_value(obj).toString(16).toUpperCase();
      const tio = lib.dwg_object_to_object_tio(obj);
      if (!tio) continue;
      const color = colorWords(field(lib, tio, 'color'));
      if (color === undefined) continue;
      // The word itself where the file has one; the reader's own state
      // fields (which it fills from that word) otherwise.
      let bits = ['off', 'frozen', 'frozen_in_new', 'locked'].map((k) => flag(field(lib, tio, k)));
      const word = field(lib, tio, 'flag0');
      if (flagWord && Number.isInteger(word)) bits = [word & 2, word & 1, word & 4, word & 8].map(flag);
      if (color.index < 0) bits[0] = 1;
      lines.push(`LAYER ${handle} ${bits.join(' ')} ${color.text}`);
      continue;
    }
    let entity;
    try {
      entity = lib.dwg_object_to_entity(obj);
    } catch {
      entity = undefined;
    }
    if (!entity) continue;
    const handle = () => lib.dwg_obj_get_handle_value(obj).toString(16).toUpperCase();
    let color;
    try {
      color = colorWords(lib.dwg_object_entity_get_color_object(entity));
    } catch {
      color = undefined;
    }
    if (color !== undefined && color.method >= BY_METHOD) lines.push(`COLOR ${handle()} ${color.text}`);
    if (type === TYPE_TEXT) {
      const tio = lib.dwg_object_to_entity_tio(obj);
      if (!tio) continue;
      const valign = field(lib, tio, 'vert_alignment');
      if (Number.isInteger(valign) && valign !== 0) lines.push(`TEXT ${handle()} ${valign}`);
    }
  }
  return lines.length ? `${lines.join('\n')}\n` : '';
}

// The warm converter's main thread: the module compiled once, one worker
// ready ahead, one conversion at a time in the order asked.
async function serve() {
  const module = await WebAssembly.compile(
    readFileSync(new URL('./node_modules/@mlightcad/libredwg-web/wasm/libredwg-web.wasm', import.meta.url)),
  );
  const jobs = [];
  let spare;
  let busy = false;
  let announced = false;
  // A worker that ended without its end frame (it faulted) gets one here.
  const end = (w, status) => {
    if (Atomics.load(w.ended, 0) === 0) {
      const word = Buffer.alloc(4);
      word.writeInt32LE(status);
      frame('X', word);
    }
    busy = false;
    next();
  };
  const makeSpare = () => {
    const ended = new Int32Array(new SharedArrayBuffer(4));
    const worker = new Worker(new URL(import.meta.url), { workerData: { module, ended } });
    const w = { worker, ended, ready: false, running: false, exited: false };
    worker.on('message', (m) => {
      if (m !== 'ready') return;
      w.ready = true;
      if (!announced) {
        announced = true;
        frame('R', Buffer.alloc(0));
      }
      next();
    });
    worker.on('error', (e) => {
      if (w.running) sendErr(`converter worker: ${e}\n`);
    });
    worker.on('exit', (code) => {
      if (w.exited) return;
      w.exited = true;
      if (spare === w) spare = undefined;
      if (w.running) end(w, code);
      else next();
    });
    return w;
  };
  const next = () => {
    if (busy) return;
    if (spare === undefined) spare = makeSpare();
    if (!spare.ready || jobs.length === 0) return;
    const w = spare;
    spare = undefined;
    busy = true;
    w.running = true;
    w.worker.postMessage(jobs.shift());
  };
  next();
  const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
  for await (const line of lines) {
    if (line.trim() === '') continue;
    let job;
    try {
      job = JSON.parse(line);
    } catch {
      job = {};
    }
    jobs.push(job);
    next();
  }
  // Kavrel closed its end: the program is gone or wants no more. The empty
  // private folder Kavrel made for the server goes with it, even when the
  // program ended without removing it.
  const here = process.cwd();
  if (basename(here).startsWith('kavrel-dwg-warm-')) {
    try {
      rmdirSync(here);
    } catch {
      // Not empty, or already removed: left to Kavrel.
    }
  }
  process.exit(0);
}

if (isMainThread && process.argv[2] === '--serve') await serve();

let input;
let headerOut;
let recordsOut;
let lib;
let version = '';
try {
  // The library's own trace lines would mix with the DXF text and with the
  // one line of error text Kavrel shows.
  const options = { print: () => {}, printErr: () => {} };
  if (!isMainThread) {
    options.instantiateWasm = (imports, done) =>
      WebAssembly.instantiate(workerData.module, imports).then((instance) => done(instance, workerData.module));
  }
  lib = await createModule(options);
  if (!isMainThread) {
    const job = await new Promise((resolve) => {
      parentPort.once('message', resolve);
      parentPort.postMessage('ready');
    });
    parentPort.unref();
    ({ input, header: headerOut, records: recordsOut } = job ?? {});
  } else {
    [input, headerOut, recordsOut] = process.argv.slice(2);
  }
} catch (e) {
  fail(READ_FAULT, `converter start: ${e}`);
}
const names = [input, headerOut, recordsOut];
if (names.some((n) => typeof n !== 'string' || n === '')) {
  fail(READ_REFUSED, 'usage: dwg2dxf.mjs INPUT.dwg HEADER.txt RECORDS.txt');
}

try {
  const bytes = readFileSync(input);
  version = bytes.subarray(0, 6).toString('latin1');
  lib.FS.writeFile('in.dwg', bytes);
} catch (e) {
  fail(READ_FAULT, `converter start: ${e}`);
}

try {
  const result = lib.dwg_read_file('in.dwg');
  if (result.error >= 128) fail(READ_REFUSED, cause(result.error, `reader error ${result.error}`));
  writeFileSync(headerOut, headerLines(lib, result.data));
  writeFileSync(recordsOut, recordLines(lib, result.data, version));
  lib.dwg_free(result.data);
} catch (e) {
  fail(READ_FAULT, `reader: ${e}`);
}

// The writer opens its text with a "999" comment line naming itself; Kavrel
// takes DXF text whose first section is the HEADER, so the comment goes.
function withoutLeadingComments(bytes) {
  const text = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length);
  let at = 0;
  while (text.subarray(at, at + 5).toString('latin1') === '999\r\n') {
    const end = text.indexOf('\r\n', at + 5);
    if (end < 0) break;
    at = end + 2;
  }
  return text.subarray(at);
}

// On a damaged file the writer can stop part-way and still report success:
// text that does not end with the EOF group would open as half a drawing.
function endsWithEof(text) {
  const tail = text.subarray(Math.max(0, text.length - 16)).toString('latin1');
  return /(^|\n) *0\r?\nEOF\s*$/.test(tail);
}

// What the writer put out before it stopped: Kavrel keeps the records that
// are whole and leaves out the one it stopped on and what would follow.
function stopped(why, log) {
  let partial;
  try {
    partial = withoutLeadingComments(lib.FS.readFile('out.dxf'));
  } catch {
    partial = undefined;
  }
  if (partial === undefined || partial.length === 0) return false;
  sendErr(log ? `${why}\n${log}\n` : `${why}\n`);
  sendOut(partial);
  finish(WRITE_STOPPED);
}

let dxf;
try {
  const code = lib.dwg_write_dxf('in.dwg', 'out.dxf');
  if (code >= 128) fail(WRITE_FAILED, cause(code, `DXF writer error ${code}`));
  dxf = withoutLeadingComments(lib.FS.readFile('out.dxf'));
} catch (e) {
  // The engine ends a writer that traps on one object with an exception.
  stopped("the converter could not write one of the drawing's objects as DXF", `writer: ${e}`);
  fail(WRITE_FAULT, `writer: ${e}`);
}
if (!endsWithEof(dxf)) {
  stopped('the converted text stops before the end of the drawing');
  fail(WRITE_FAILED, 'the converted text stops before the end of the drawing');
}
sendOut(dxf);
finish(0);
