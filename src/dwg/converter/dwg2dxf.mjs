// Converts one DWG file into ASCII DXF text for Kavrel. Kavrel runs it as a
// process of its own (never inside the program), with a time limit, a memory
// limit and a cap on what it prints, in a private temporary folder.
//
//   node dwg2dxf.mjs INPUT.dwg HEADER.txt
//
// The DXF text goes to standard output; HEADER.txt receives the drawing's
// ANGBASE, ANGDIR, FILLETRAD, CHAMFERA, CHAMFERB, ELEVATION and THICKNESS,
// one "NAME value" line each, for the variables the DXF text may lack.
// Exit status: 0 converted; 2 the reader refused the file and 3 the DXF
// writer failed (the first line of standard error says why, in words meant
// for the user); 4 the reader and 5 the writer faulted.
import { readFileSync, writeFileSync, writeSync } from 'node:fs';

import createModule from './node_modules/@mlightcad/libredwg-web/wasm/libredwg-web.js';

const READ_REFUSED = 2;
const WRITE_FAILED = 3;
const READ_FAULT = 4;
const WRITE_FAULT = 5;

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

const [input, headerOut] = process.argv.slice(2);
if (input === undefined || headerOut === undefined) fail(READ_REFUSED, 'usage: dwg2dxf.mjs INPUT.dwg HEADER.txt');

let lib;
try {
  // The library's own trace lines would mix with the DXF text and with the
  // one line of error text Kavrel shows.
  lib = await createModule({ print: () => {}, printErr: () => {} });
  lib.FS.writeFile('in.dwg', readFileSync(input));
} catch (e) {
  fail(READ_FAULT, `converter start: ${e}`);
}

try {
  const result = lib.dwg_read_file('in.dwg');
  if (result.error >= 128) fail(READ_REFUSED, cause(result.error, `reader error ${result.error}`));
  writeFileSync(headerOut, headerLines(lib, result.data));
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

let dxf;
try {
  const code = lib.dwg_write_dxf('in.dwg', 'out.dxf');
  if (code >= 128) fail(WRITE_FAILED, cause(code, `DXF writer error ${code}`));
  dxf = withoutLeadingComments(lib.FS.readFile('out.dxf'));
} catch (e) {
  fail(WRITE_FAULT, `writer: ${e}`);
}
if (!endsWithEof(dxf)) fail(WRITE_FAILED, 'the converted text stops before the end of the drawing');
writeAll(1, dxf);
process.exit(0);
