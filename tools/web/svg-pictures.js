// Sprites drawn by the browser's own SVG renderer, the browser build's only rasteriser: native
// code, several times faster than one compiled into the program, which would be a twentieth of
// the download. The sprites' SVGs become decoded pictures as soon as the packed assets are in,
// while the program itself is still downloading, and the program starts only once they are;
// then a raster of any size is one synchronous draw (src/platform/sdl/svg_raster_web.cpp). A
// sprite the browser will not decode is left out, and the program says so.
// Each entry of list is a picture and the rectangle of it that is the sprite: the sprites go
// into one sheet, one SVG document for them all, since a browser spends most of a small SVG's
// decoding on setting up its document (on a slow phone a second for a hundred sprites decoded
// one by one, a fifth of that as a sheet), and that time is taken from the program's compiling.
// drawn counts the rasters the browser drew, and aheadUsed those of them it had drawn before
// the program asked (see drawAhead), for tests.
Module['svgPictures'] = { byText: new Map(), list: [], drawn: 0, aheadUsed: 0 };

(function () {
  var started = false, holding = false;
  var svgFiles = function (dir, out) {
    FS.readdir(dir).forEach(function (name) {
      if (name === '.' || name === '..') return;
      var path = dir + '/' + name;
      if (FS.isDir(FS.stat(path).mode)) svgFiles(path, out);
      else if (/\.svg$/.test(name)) out.push(path);
    });
    return out;
  };
  var add = function (pictures, text, img, x, y, w, h) {
    pictures.list.push({ img: img, x: x, y: y, w: w, h: h });
    pictures.byText.set(text, pictures.list.length);  // 0 stands for none
  };
  // One file as a picture of its own.
  var decode = function (pictures, text) {
    if (pictures.byText.has(text)) return Promise.resolve();
    var img = new Image();
    // A data address rather than a blob's: it never goes near the network.
    img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(text);
    return img.decode().then(function () {
      if (img.naturalWidth > 0 && img.naturalHeight > 0) add(pictures, text, img, 0, 0, img.naturalWidth, img.naturalHeight);
    }, function () {});
  };
  // A sprite's place in the sheet: its outer <svg> becomes a nested one, as wide and high as the
  // file says and with its own viewBox and the rest of its attributes, so it draws the same. Ids
  // take the sprite's number, so that a gradient of one sprite never paints another. A file the
  // sheet cannot hold unchanged (a size in other units, styles that would reach the other
  // sprites, names from other vocabularies) is decoded on its own, and so is a picture drawn at a
  // few pixels of its own and stretched (data-pixels): Gecko draws a sprite from the sheet with
  // its edge a little soft, which across a stretched picture is a fade over a quarter of the
  // screen (the season's black would leave the sky showing).
  var inSheet = function (text, n, y) {
    var open = /^\s*(?:<\?xml[^>]*\?>\s*)?(?:<!--[\s\S]*?-->\s*)*<svg\b([^>]*)>/.exec(text);
    var close = text.lastIndexOf('</svg>');
    if (!open || close < 0 || /<style|\bclass\s*=|<!DOCTYPE|<\?xml-stylesheet|<svg\b[\s\S]*<svg\b/i.test(text)) return null;
    // Names the renaming below would miss.
    if (/\sid\s*=\s*'|href\s*=\s*'|url\(\s*['"]/.test(text)) return null;
    var attrs = open[1];
    if (/\/\s*$/.test(attrs) || /\bxmlns:(?!xlink\b)/.test(attrs) || /\sdata-pixels\s*=/.test(attrs)) return null;
    var size = function (name) {
      var m = new RegExp('\\s' + name + '\\s*=\\s*"\\s*([0-9]+(?:\\.[0-9]+)?)(?:px)?\\s*"').exec(attrs);
      return m ? parseFloat(m[1]) : 0;
    };
    var w = size('width'), h = size('height');
    if (!(w > 0 && h > 0)) return null;
    var rest = attrs.replace(/\s(?:width|height|x|y|xmlns(?::xlink)?)\s*=\s*"[^"]*"/g, '');
    var prefix = 's' + n + '-';
    var body = text.slice(open.index + open[0].length, close)
      .replace(/(\sid\s*=\s*")([^"]*")/g, '$1' + prefix + '$2')
      .replace(/url\(\s*#/g, 'url(#' + prefix)
      .replace(/((?:xlink:)?href\s*=\s*")#/g, '$1#' + prefix);
    return { w: w, h: h, svg: '<svg x="0" y="' + y + '" width="' + w + '" height="' + h + '"' + rest + '>' + body + '</svg>' };
  };
  var decodeAll = function () {
    var pictures = Module['svgPictures'];
    var texts = [];
    svgFiles('/assets', []).forEach(function (path) {
      var text = FS.readFile(path, { encoding: 'utf8' });
      if (texts.indexOf(text) < 0) texts.push(text);
    });
    var parts = [], placed = [], alone = [], width = 0, y = 0;
    texts.forEach(function (text) {
      var part = inSheet(text, parts.length, y);
      if (!part) return alone.push(text);
      parts.push(part.svg);
      placed.push({ text: text, y: y, w: part.w, h: part.h });
      width = Math.max(width, part.w);
      y += Math.ceil(part.h) + 8;  // a gap, so no sprite's edge is drawn from its neighbour's
    });
    // One after another, so that the program, once it can start, waits for none of them.
    var oneByOne = function (list) {
      return list.reduce(function (done, text) { return done.then(function () { return decode(pictures, text); }); },
                         Promise.resolve());
    };
    if (!parts.length) return oneByOne(alone);
    var sheet = new Image();
    sheet.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(
      '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="' + width +
      '" height="' + y + '">' + parts.join('') + '</svg>');
    return sheet.decode().then(function () {
      placed.forEach(function (p) { add(pictures, p.text, sheet, 0, p.y, p.w, p.h); });
      return oneByOne(alone);
    }, function () {
      // One file the browser will not read spoils the sheet: each goes on its own then.
      return oneByOne(placed.map(function (p) { return p.text; }).concat(alone));
    });
  };
  // A sprite's raster as the program asks for it: the picture as large as fits askedW x askedH
  // (the size it comes out at: fit), drawn fitW x fitH inside a transparent border, with each of
  // its rows' first and last non-transparent column (first > last: none) for the program to
  // leave out what shows nothing (unless noExtents). Into the canvas given, or a shared one.
  var pictures = Module['svgPictures'];
  pictures.fit = function (picture, w, h) {
    // The largest uniform scale that fits, each side rounded up, in single precision as SDL_image
    // reckons it.
    var scale = Math.min(Math.fround(w / picture.w), Math.fround(h / picture.h));
    return [Math.ceil(Math.fround(picture.w * scale)), Math.ceil(Math.fround(picture.h * scale))];
  };
  pictures.draw = function (picture, fitW, fitH, askedW, askedH, border, canvas, noExtents) {
    var w = fitW + 2 * border, h = fitH + 2 * border;
    if (!canvas) {
      canvas = Module['svgCanvas'];
      if (!canvas) {
        canvas = Module['svgCanvas'] = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(w, h)
                                                                            : document.createElement('canvas');
      }
    }
    canvas.width = w;
    canvas.height = h;
    var g = canvas.getContext('2d', { willReadFrequently: true });
    if (!g) return null;
    var scale = Math.min(Math.fround(askedW / picture.w), Math.fround(askedH / picture.h));
    g.clearRect(0, 0, w, h);
    g.drawImage(picture.img, picture.x, picture.y, picture.w, picture.h, border, border, picture.w * scale,
                picture.h * scale);
    if (noExtents) return { canvas: canvas };
    var alpha = g.getImageData(border, border, fitW, fitH).data;
    var first = new Int32Array(fitH), last = new Int32Array(fitH);
    for (var row = 0; row < fitH; ++row) {
      var at = row * fitW * 4 + 3, a = 0, b = fitW - 1;
      while (a < fitW && alpha[at + a * 4] === 0) ++a;
      if (a === fitW) {
        first[row] = fitW;
        last[row] = -1;
        continue;
      }
      while (alpha[at + b * 4] === 0) --b;
      first[row] = a;
      last[row] = b;
    }
    return { canvas: canvas, first: first, last: last };
  };
  pictures.key = function (id, fitW, fitH, askedW, askedH, border) {
    return [id, fitW, fitH, askedW, askedH, border].join(' ');
  };

  // While the program is still on its way the main thread has time, so the sprites the scene
  // names are drawn ahead, each at the size the first view will ask of it; the first frame then
  // only puts them into their pages. The size is reckoned as the program reckons it (SdlCanvas::
  // textureSize at the camera's density: the canvas's height in pixels over twice the scene's
  // orthoSize) and a drawing is used only if the program asks for exactly that: a guess that
  // misses costs only the drawing. What is left unused goes once the first frame is up.
  var kBorder = 2;  // SdlCanvas::kBorder
  var kMaxTextureSide = 4096;  // SdlCanvas::kMaxTextureSide
  pictures.early = new Map();
  var drawAhead = function () {
    var gl = null;
    try {
      gl = Module['canvas'] && Module['canvas'].getContext('webgl');
    } catch (e) {
      gl = null;
    }
    if (!gl || typeof OffscreenCanvas === 'undefined') return;  // drawn in software: no pages to fill
    var scene = null;
    try {
      scene = JSON.parse(FS.readFile('/assets/scene/woodland.json', { encoding: 'utf8' }));
    } catch (e) {
      return;
    }
    var names = [];
    var walk = function (v) {
      if (typeof v === 'string') {
        if (/^sprite\/[a-z0-9_]+$/.test(v) && names.indexOf(v) < 0) names.push(v);
      } else if (v && typeof v === 'object') {
        Object.keys(v).forEach(function (k) { walk(v[k]); });
      }
    };
    walk(scene);
    // The other season's sprites last.
    names.sort(function (a, b) { return /_winter$/.test(a) - /_winter$/.test(b); });
    var height = Math.floor(Module['canvas'].clientHeight * (window.devicePixelRatio || 1));
    var ppu = Math.fround(height / Math.fround(2 * (typeof scene.orthoSize === 'number' ? scene.orthoSize : 10)));
    var maxSide = Math.min(kMaxTextureSide, gl.getParameter(gl.MAX_TEXTURE_SIZE) || 0) - 2 * kBorder;
    var ceilPixels = function (v) { return Math.ceil(Math.fround(v - Math.fround(1e-3))); };
    var next = 0;
    var one = function () {
      if (!pictures.early) return;  // the first frame is up
      while (next < names.length) {
        var text = null;
        try {
          text = FS.readFile('/assets/' + names[next++] + '.svg', { encoding: 'utf8' });
        } catch (e) {
          continue;
        }
        var id = pictures.byText.get(text) || 0;
        var box = /\sviewBox\s*=\s*"\s*[-0-9.]+[\s,]+[-0-9.]+[\s,]+([0-9.]+)[\s,]+([0-9.]+)\s*"/.exec(text);
        if (!id || !box) continue;
        var fw = Math.fround(Math.fround(Math.fround(parseFloat(box[1])) / 100) * ppu);
        var fh = Math.fround(Math.fround(Math.fround(parseFloat(box[2])) / 100) * ppu);
        var longest = Math.max(fw, fh);
        if (longest > maxSide) {
          var s = Math.fround(maxSide / longest);
          fw = Math.fround(fw * s);
          fh = Math.fround(fh * s);
        }
        var w = Math.min(Math.max(ceilPixels(fw), 1), maxSide), h = Math.min(Math.max(ceilPixels(fh), 1), maxSide);
        var picture = pictures.list[id - 1], fit = pictures.fit(picture, w, h);
        var drawn = pictures.draw(picture, fit[0], fit[1], w, h, kBorder, new OffscreenCanvas(1, 1));
        if (drawn) pictures.early.set(pictures.key(id, fit[0], fit[1], w, h, kBorder), drawn);
        break;
      }
      if (next < names.length) setTimeout(one, 0);
    };
    one();
  };
  var firstFrame = Module['onFirstFrame'];
  Module['onFirstFrame'] = function () {
    pictures.early = null;
    if (firstFrame) firstFrame.apply(this, arguments);
  };

  var release = function () {
    if (!holding) return;
    holding = false;
    removeRunDependency('svg-pictures');
  };
  var previous = Module['monitorRunDependencies'];
  // The packed files land in the file system one by one, in one go, as the package arrives: the
  // first of them says the rest follow before anything else runs. The program's start waits for
  // the pictures (on a slow network they are in long before the program).
  Module['monitorRunDependencies'] = function (left) {
    if (previous) previous(left);
    if (started || typeof Image === 'undefined') return;
    var landed = false;
    try {
      landed = svgFiles('/assets', []).length > 0;
    } catch (e) {
      landed = false;
    }
    if (!landed) return;
    started = holding = true;
    addRunDependency('svg-pictures');
    Promise.resolve().then(decodeAll).catch(function (e) {
      err('the browser cannot draw the sprites (' + e + ')');
    }).then(release).then(drawAhead);
  };
})();
