// Texts of the page: code page 437 as Unicode, hex dumps, the entry
// patterns of the command line's -e, and the names -x gives files.
'use strict';

// Code page 437 as Unicode: the control bytes show as the glyphs the PC
// drew for them.
const CP437 = Array.from(
  '\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼' +
  ' !"#$%&\'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_' +
  '`abcdefghijklmnopqrstuvwxyz{|}~⌂' +
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»' +
  '░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0');

// A listing's bytes as text: CR LF and LF end lines.
function cp437Text(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    let chunk = '';
    const end = Math.min(bytes.length, i + 8192);
    for (let j = i; j < end; ++j) {
      const b = bytes[j];
      if (b === 13 && bytes[j + 1] === 10) continue;
      chunk += b === 10 ? '\n' : CP437[b];
    }
    text += chunk;
  }
  return text;
}

// Bytes as one line of glyphs, NUL as a middle dot, for the hex views.
function cp437Glyphs(bytes) {
  let text = '';
  for (const b of bytes) text += b === 0 ? '·' : b === 32 ? '\u00a0' : CP437[b];
  return text;
}

const hexDigits = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));

function hexOf(bytes, separator = ' ') {
  return Array.from(bytes, (b) => hexDigits[b]).join(separator);
}

// A hex dump, 16 bytes a line: offset, the bytes, their glyphs.
function hexDumpLines(bytes, first, end) {
  const lines = [];
  for (let at = first; at < end; at += 16) {
    const row = bytes.subarray(at, Math.min(end, at + 16));
    let hex = '';
    for (let i = 0; i < 16; ++i) {
      hex += i < row.length ? hexDigits[row[i]] : '  ';
      hex += i === 7 ? '  ' : ' ';
    }
    lines.push(`${at.toString(16).padStart(8, '0')}  ${hex} ${cp437Glyphs(row)}`);
  }
  return lines;
}

// The command line's entry pattern as a regular expression over a
// cleaned name: *, ?, [...] and [!...], \ quoting the next character,
// ASCII letters in either case, trailing blanks ignored. Null for a
// malformed pattern (a [ never closed, a trailing \).
function entryPattern(pattern) {
  const escape = (c) => c.replace(/[\\^$.*+?()[\]{}|/-]/g, '\\$&');
  const letter = (c) => (/[A-Za-z]/.test(c)
    ? `[${c.toLowerCase()}${c.toUpperCase()}]` : escape(c));
  const text = pattern.replace(/ +$/, '');
  let source = '';
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (c === '\\') {
      if (++i >= text.length) return null;
      source += letter(text[i]);
    } else if (c === '*') {
      source += '[^]*';
    } else if (c === '?') {
      source += '[^]';
    } else if (c === '[') {
      let j = i + 1;
      let negated = false;
      if (text[j] === '!') { negated = true; ++j; }
      let set = '';
      let first = true;
      for (; j < text.length && (first || text[j] !== ']'); ++j, first = false) {
        let member = text[j];
        if (member === '\\') {
          if (++j >= text.length) return null;
          member = text[j];
        }
        if (text[j + 1] === '-' && j + 2 < text.length && text[j + 2] !== ']') {
          const to = text[j + 2];
          set += `${escape(member)}-${escape(to)}`;
          const low = member.toLowerCase() === member ? member : null;
          if (/[A-Za-z]/.test(member) && /[A-Za-z]/.test(to)) {
            const other = low ? `${member.toUpperCase()}-${to.toUpperCase()}`
              : `${member.toLowerCase()}-${to.toLowerCase()}`;
            set += other;
          }
          j += 2;
        } else {
          set += /[A-Za-z]/.test(member)
            ? `${member.toLowerCase()}${member.toUpperCase()}` : escape(member);
        }
      }
      if (j >= text.length) return null;
      source += `[${negated ? '^' : ''}${set}]`;
      i = j;
    } else {
      source += letter(c);
    }
  }
  return new RegExp(`^(?:${source}) *$`);
}

// The file name -x gives an entry: its cleaned name without trailing
// blanks, a to z upper-cased, with the extension.
function fileNameOf(name, extension) {
  return `${name.replace(/ +$/, '').replace(/[a-z]+/g, (s) => s.toUpperCase())}.${extension}`;
}
