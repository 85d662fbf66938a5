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
// user's words (the lines after it are for the log); 7 converted, but for
// records the writer could not write, which were left out: standard error
// has one line "LEFT type count" per type of them.
//
// Before the writer runs, the objects Kavrel leaves out of every drawing
// anyway (spatial and layer indexes, which any reader rebuilds and whose
// text can run to a hundred MB) are blanked in the decoded drawing, so the
// writer spends no time on them and writes none of them. Where the writer
// traps on one record, the record is found by converting again with halves
// of the drawing's records blanked, and the drawing is converted without it.
// (--test-trap-on=TYPE, before the file names, makes the writer trap on the
// entities of that type, for the tests of that search.)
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
const LEFT_OUT = 7;

// Records the drawing's structure hangs on (tables and their records,
// blocks and their ends, dictionaries, layouts): never left out.
const STRUCTURE_TYPES = new Set([4, 5, 6, 42, 48, 49, 82]);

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
let stackNow;
let wasmModule;
let version = '';
let trapOn;
// What the reader found: the object count, the version and the first
// handles, by which the writer's own decoding is found.
let decoded;

// A fresh instance of the library, with the engine's stack pointer at hand
// (where the writer's decoded drawing lies while it writes).
async function instance() {
  let exportsOf;
  // The library's own trace lines would mix with the DXF text and with the
  // one line of error text Kavrel shows.
  const made = await createModule({
    print: () => {},
    printErr: () => {},
    instantiateWasm: (imports, done) =>
      WebAssembly.instantiate(wasmModule, imports).then((inst) => {
        exportsOf = inst.exports;
        return done(inst, wasmModule);
      }),
  });
  return { lib: made, stackNow: () => exportsOf.emscripten_stack_get_current() >>> 0 };
}
try {
  wasmModule = isMainThread
    ? await WebAssembly.compile(
        readFileSync(new URL('./node_modules/@mlightcad/libredwg-web/wasm/libredwg-web.wasm', import.meta.url)),
      )
    : workerData.module;
  ({ lib, stackNow } = await instance());
  if (!isMainThread) {
    const job = await new Promise((resolve) => {
      parentPort.once('message', resolve);
      parentPort.postMessage('ready');
    });
    parentPort.unref();
    ({ input, header: headerOut, records: recordsOut } = job ?? {});
  } else {
    const args = process.argv.slice(2);
    if (args[0]?.startsWith('--test-trap-on=')) trapOn = args.shift().slice('--test-trap-on='.length);
    [input, headerOut, recordsOut] = args;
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
  decoded = describe(lib, result.data);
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
function stopped(partial, why, log) {
  if (partial === undefined || partial.length === 0) return false;
  sendErr(log ? `${why}\n${log}\n` : `${why}\n`);
  sendOut(partial);
  finish(WRITE_STOPPED);
}

// [Blanking records before the writer runs]
//
// The writer takes a file name and decodes the file again itself; its
// decoded drawing lies on the engine's stack while it writes. When it opens
// its output, the drawing is found there (the one whose object count,
// version and first handles are those the reader found) and the records to
// leave out get the type of a placeholder, which the writer passes over.
// Every step is checked; where one fails the writer runs as it would have.

// Types Kavrel leaves out of every drawing.
const DROPPED = new Set(['SPATIAL_INDEX', 'LAYER_INDEX']);
const TYPE_PLACEHOLDER = 80;
// Words of an object record: its type in the fixed numbering (4), and the
// pointer to its entity or object part (8), whose second word points to the
// part of its own type (which points back to it).
const FIXEDTYPE_WORD = 4;
const PART_WORD = 8;
const MAX_CULPRITS = 8;
const MAX_WRITES = 160;
const MAX_SEARCH_MS = 60000;

function describe(l, data) {
  const count = l.dwg_get_num_objects(data);
  const first = [];
  const candidates = [];
  for (let i = 0; i < count; i++) {
    const obj = l.dwg_get_object(data, i);
    if (i < 8) first.push(l.dwg_obj_get_handle_value(obj));
    let structure = true;
    try {
      structure =
        STRUCTURE_TYPES.has(l.dwg_object_get_fixedtype(obj)) || l.dwg_obj_is_control(obj) !== 0 || l.dwg_obj_is_table(obj) !== 0;
    } catch {
      structure = true;
    }
    if (!structure) candidates.push(i);
  }
  return { count, version: l.dwg_get_version_type(data), first, candidates };
}

function findDrawing(l, from) {
  for (let p = (from - 8) & ~3; p > from - 65536 && p > 0; p -= 4) {
    try {
      if (l.dwg_get_num_objects(p) !== decoded.count || l.dwg_get_version_type(p) !== decoded.version) continue;
      let same = true;
      for (let i = 0; i < decoded.first.length && same; i++) {
        same = l.dwg_obj_get_handle_value(l.dwg_get_object(p, i)) === decoded.first[i];
      }
      if (same) return p;
    } catch {
      // Not the drawing: memory that does not read as one.
    }
  }
  return undefined;
}

// One run of the writer with the records at the given indexes left out (and
// those of the dropped types). Returns { code, trapped, text, left } where
// `left` maps the types of the records left out on purpose to their count.
function writeOnce(l, now, leaveOut) {
  const left = new Map();
  const open = l.FS.open;
  const from = now();
  let armed = true;
  l.FS.open = function (path, flags, mode) {
    if (armed && typeof path === 'string' && path.endsWith('out.dxf') && (flags & 3) !== 0) {
      armed = false;
      blank(l, from, leaveOut, left);
    }
    return open.call(this, path, flags, mode);
  };
  let code;
  let trapped;
  try {
    code = l.dwg_write_dxf('in.dwg', 'out.dxf');
  } catch (e) {
    trapped = e;
  } finally {
    l.FS.open = open;
  }
  let text;
  try {
    text = withoutLeadingComments(l.FS.readFile('out.dxf'));
  } catch {
    text = undefined;
  }
  return { code, trapped, text, left };
}

function blank(l, from, leaveOut, left) {
  const data = findDrawing(l, from);
  if (data === undefined) return;
  const heap = () => new Int32Array(l.HEAP8.buffer);
  for (let i = 0; i < decoded.count; i++) {
    const obj = l.dwg_get_object(data, i);
    const type = l.dwg_object_get_fixedtype(obj);
    const name = l.dwg_object_get_dxfname(obj);
    if (trapOn !== undefined && name === trapOn) {
      // The test's trap: the part of the record's own type is out of reach.
      const h = heap();
      const part = h[(obj >>> 2) + PART_WORD] >>> 0;
      const own = part ? h[(part >>> 2) + 1] >>> 0 : 0;
      if (own && h[own >>> 2] >>> 0 === part) h[(part >>> 2) + 1] = 0x7ffffff0;
    }
    if (!DROPPED.has(name) && !leaveOut.has(i)) continue;
    const h = heap();
    if (h[(obj >>> 2) + FIXEDTYPE_WORD] !== type) return;
    h[(obj >>> 2) + FIXEDTYPE_WORD] = TYPE_PLACEHOLDER;
    if (l.dwg_object_get_fixedtype(obj) !== TYPE_PLACEHOLDER) {
      h[(obj >>> 2) + FIXEDTYPE_WORD] = type;
      return;
    }
    if (leaveOut.has(i)) left.set(name, (left.get(name) ?? 0) + 1);
  }
}

// A run whose text is whole counts, even when the engine trapped after it
// (in the freeing of a damaged record).
const whole = (run) => run.text !== undefined && endsWithEof(run.text) && (run.code === undefined || run.code < 128);

// The records whose leaving out lets the writer through, found one at a
// time: of the records not yet left out, the last one whose leaving out
// together with all after it lets the writer through (halving the span each
// run; leaving out more never makes a trap). Undefined when none is found
// within the bounds.
async function culprits() {
  const out = new Set();
  const started = Date.now();
  let writes = 0;
  const passes = async (extra) => {
    if (++writes > MAX_WRITES || Date.now() - started > MAX_SEARCH_MS) throw new Error('search bounds reached');
    const fresh = await instance();
    fresh.lib.FS.writeFile('in.dwg', lib.FS.readFile('in.dwg'));
    const set = new Set(out);
    for (const i of extra) set.add(i);
    const run = writeOnce(fresh.lib, fresh.stackNow, set);
    return { ok: whole(run), run };
  };
  while (out.size <= MAX_CULPRITS) {
    const now = await passes([]);
    if (now.ok) return { set: out, run: now.run };
    if (out.size === MAX_CULPRITS) return undefined;
    const rest = decoded.candidates.filter((i) => !out.has(i));
    if (rest.length === 0 || !(await passes(rest)).ok) return undefined;
    // Leaving out rest[lo:] lets it through; rest[hi:] does not.
    let lo = 0;
    let hi = rest.length;
    while (hi - lo > 1) {
      const mid = (lo + hi) >> 1;
      if ((await passes(rest.slice(mid))).ok) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    out.add(rest[lo]);
  }
  return undefined;
}

let dxf;
let leftOut;
{
  const first = writeOnce(lib, stackNow, new Set());
  if (first.trapped !== undefined && !whole(first)) {
    // The engine ends a writer that traps on one record with an exception.
    let found;
    try {
      found = await culprits();
    } catch {
      found = undefined;
    }
    if (found !== undefined) {
      dxf = found.run.text;
      leftOut = found.run.left;
    } else {
      stopped(first.text, "the converter could not write one of the drawing's objects as DXF", `writer: ${first.trapped}`);
      fail(WRITE_FAULT, `writer: ${first.trapped}`);
    }
  } else {
    if (first.code !== undefined && first.code >= 128) fail(WRITE_FAILED, cause(first.code, `DXF writer error ${first.code}`));
    if (first.text === undefined) fail(WRITE_FAULT, 'writer: no text');
    dxf = first.text;
  }
}
if (!endsWithEof(dxf)) {
  stopped(dxf, 'the converted text stops before the end of the drawing');
  fail(WRITE_FAILED, 'the converted text stops before the end of the drawing');
}
sendOut(dxf);
if (leftOut !== undefined && leftOut.size > 0) {
  let lines = '';
  for (const [name, n] of leftOut) lines += `LEFT ${name} ${n}\n`;
  sendErr(lines);
  finish(LEFT_OUT);
}
finish(0);
