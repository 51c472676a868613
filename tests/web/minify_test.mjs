// The web build packs its JSON and SVG minified (tools/web/minify-assets.mjs): the program must
// read the same content from them, and the sprites must keep every attribute as written.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { minified, minifyJson, minifySvg } from '../../tools/web/minify-assets.mjs';

const assets = fileURLToPath(new URL('../../assets', import.meta.url));
const filesIn = (dir) => fs.readdirSync(dir, { withFileTypes: true })
  .flatMap((e) => (e.isDirectory() ? filesIn(path.join(dir, e.name)) : [path.join(dir, e.name)]));

describe('minified JSON', () => {
  const cases = [
    ['layout goes', '{\n  "a": [1, 2],\n\t"b": {}\r\n}', '{"a":[1,2],"b":{}}'],
    ['strings keep their spaces', '{ "name": "the old  oak" }', '{"name":"the old  oak"}'],
    ['escaped quotes end no string', '{ "s": "say \\"hi there\\" ", "t" : 1 }', '{"s":"say \\"hi there\\" ","t":1}'],
    ['an escaped backslash ends one', '{ "s": "a\\\\" , "t": " x " }', '{"s":"a\\\\","t":" x "}'],
    ['numbers keep their spelling', '[ 1.0, -0.50, 1e5, 2E-3 ]', '[1.0,-0.50,1e5,2E-3]'],
  ];
  for (const [what, text, want] of cases) it(what, () => assert.equal(minifyJson(text), want));

  it('reads as the same content for every JSON file of the assets', () => {
    const files = filesIn(assets).filter((f) => f.endsWith('.json'));
    assert.ok(files.length > 10, `${files.length} JSON files`);
    for (const f of files) {
      const text = fs.readFileSync(f, 'utf8');
      assert.deepEqual(JSON.parse(minifyJson(text)), JSON.parse(text), f);
    }
  });
});

describe('minified SVG', () => {
  const cases = [
    ['comments go', '<svg a="1"><!-- the blade --><path d="M0 0"/></svg>', '<svg a="1"><path d="M0 0"/></svg>'],
    ['indentation goes', '<svg>\n  <g>\n    <path/>\n  </g>\n</svg>\n', '<svg><g><path/></g></svg>'],
    ['runs of space become one', '<path d="M0,0\n     L10,10   Z"/>', '<path d="M0,0 L10,10 Z"/>'],
    ['a comment before the root goes', '<!-- a note -->\n<svg width="2"></svg>', '<svg width="2"></svg>'],
  ];
  for (const [what, text, want] of cases) it(what, () => assert.equal(minifySvg(text), want));

  it('leaves a sprite with text in it, and other files, as they are', () => {
    const text = '<svg>\n  <text>two  words</text>\n</svg>';
    assert.equal(minified('sprite/sign.svg', text), text);
    assert.equal(minified('audio/tap.wav', ' RIFF  '), ' RIFF  ');
    assert.equal(minified('sprite/leaf.svg', '<svg>\n <path/>\n</svg>'), '<svg><path/></svg>');
  });

  it("keeps every sprite's root attributes and shapes", () => {
    const files = filesIn(assets).filter((f) => f.endsWith('.svg'));
    assert.ok(files.length > 20, `${files.length} sprites`);
    const root = (text) => /<svg\b[^>]*>/.exec(text)[0].replace(/\s+/g, ' ');
    const shapes = (text) => text.replace(/<!--[\s\S]*?-->/g, '').match(/<[a-zA-Z][^>]*>/g).map((t) => t.replace(/\s+/g, ' '));
    for (const f of files) {
      const text = fs.readFileSync(f, 'utf8');
      const small = minifySvg(text);
      assert.equal(root(small), root(text), f);
      assert.deepEqual(shapes(small), shapes(text), f);
    }
  });
});
