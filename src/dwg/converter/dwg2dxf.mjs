// Converts one DWG file into ASCII DXF text for Kavrel. Kavrel runs it as a
// process of its own (never inside the program), with a time limit, a memory
// limit and a cap on what it prints, in a private temporary folder.
//
//   node dwg2dxf.mjs INPUT.dwg HEADER.txt RECORDS.txt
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
import { readFileSync, writeFileSync, writeSync } from 'node:fs';

import createModule from './node_modules/@mlightcad/libredwg-web/wasm/libredwg-web.js';

const READ_REFUSED = 2;
const WRITE_FAILED = 3;
const READ_FAULT = 4;
const WRITE_FAULT = 5;
const WRITE_STOPPED = 6;

function fail(status, text) {
  writeSync(2, `${text}\n`);
  process.exit(status);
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

const [input, headerOut, recordsOut] = process.argv.slice(2);
if (input === undefined || headerOut === undefined || recordsOut === undefined) {
  fail(READ_REFUSED, 'usage: dwg2dxf.mjs INPUT.dwg HEADER.txt RECORDS.txt');
}

let lib;
let version = '';
try {
  // The library's own trace lines would mix with the DXF text and with the
  // one line of error text Kavrel shows.
  lib = await createModule({ print: () => {}, printErr: () => {} });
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
  writeSync(2, log ? `${why}\n${log}\n` : `${why}\n`);
  writeAll(1, partial);
  process.exit(WRITE_STOPPED);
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
writeAll(1, dxf);
process.exit(0);
