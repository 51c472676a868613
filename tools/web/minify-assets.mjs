// Takes out of the packed assets what only their authors read: the JSON's layout, the SVGs'
// comments and indentation. The page downloads every byte before its first frame, and the
// program then reads the files as they were: every string, number and attribute stays as written.
//   node minify-assets.mjs ASSETS_DIR
import fs from 'node:fs';
import path from 'node:path';

// The JSON without the white space between its tokens; strings keep theirs, numbers their spelling.
export function minifyJson(text) {
  let out = '';
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (c === '"') {
      let j = i + 1;
      while (j < text.length && text[j] !== '"') j += text[j] === '\\' ? 2 : 1;
      out += text.slice(i, j + 1);
      i = j;
    } else if (c !== ' ' && c !== '\t' && c !== '\n' && c !== '\r') {
      out += c;
    }
  }
  return out;
}

// The SVG without comments, with no white space between tags and single spaces elsewhere.
export function minifySvg(text) {
  return text.replace(/<!--[\s\S]*?-->/g, '').replace(/>\s+</g, '><').replace(/\s+/g, ' ').trim();
}

// What a packed file becomes: JSON and SVG minified; other files, and a sprite with text in it
// (whose spaces would count), as they are.
export function minified(file, text) {
  if (file.endsWith('.json')) return minifyJson(text);
  if (file.endsWith('.svg') && !/<(?:text|style|script)\b|xml:space|<!\[CDATA\[/.test(text)) return minifySvg(text);
  return text;
}

function filesIn(dir) {
  return fs.readdirSync(dir, { withFileTypes: true })
    .flatMap((e) => (e.isDirectory() ? filesIn(path.join(dir, e.name)) : [path.join(dir, e.name)]));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const dir = process.argv[2];
  if (!dir) {
    console.error('usage: node minify-assets.mjs ASSETS_DIR');
    process.exit(2);
  }
  for (const file of filesIn(dir).filter((f) => /\.(?:json|svg)$/.test(f))) {
    const text = fs.readFileSync(file, 'utf8');
    const small = minified(file, text);
    if (small !== text) fs.writeFileSync(file, small);
  }
}
