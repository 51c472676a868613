// Sprites drawn by the browser's own SVG renderer: native code, several times faster than the
// rasteriser compiled into the program. Each sprite's SVG becomes a decoded picture as soon as
// the packed assets are in, while the program itself is still downloading; then a raster of any
// size is one synchronous draw (src/platform/sdl/svg_raster_web.cpp). A picture not decoded yet,
// or that will not decode, is drawn by the program's own rasteriser (which reports it if it
// cannot draw it either).
// drawn counts the rasters the browser drew, for tests.
Module['svgPictures'] = { byText: new Map(), list: [], drawn: 0 };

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
  // Sprites the scene file names come first: the first view is drawn from them.
  var inScene = function () {
    var names = new Set();
    if (!FS.analyzePath('/assets/scene').exists) return names;
    FS.readdir('/assets/scene').forEach(function (f) {
      if (!/\.json$/.test(f)) return;
      var text = FS.readFile('/assets/scene/' + f, { encoding: 'utf8' });
      (text.match(/"[a-z0-9_]+"/g) || []).forEach(function (q) { names.add(q.slice(1, -1)); });
    });
    return names;
  };
  var decode = function (pictures, path) {
    var text = FS.readFile(path, { encoding: 'utf8' });
    if (pictures.byText.has(text)) return Promise.resolve();
    var img = new Image();
    // A data address rather than a blob's: it never goes near the network.
    img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(text);
    return img.decode().then(function () {
      if (img.naturalWidth > 0 && img.naturalHeight > 0) {
        pictures.list.push(img);
        pictures.byText.set(text, pictures.list.length);  // 0 stands for none
      }
    }, function () {});
  };
  // One after another, so that the program, once it can start, waits for none of them.
  var decodeAll = function () {
    var pictures = Module['svgPictures'];
    var named = inScene();
    var files = svgFiles('/assets', []);
    var first = function (path) { return named.has(path.replace(/^.*\/|\.svg$/g, '')) ? 0 : 1; };
    files.sort(function (a, b) { return first(a) - first(b); });
    return files.reduce(function (done, path) { return done.then(function () { return decode(pictures, path); }); },
                        Promise.resolve());
  };
  var release = function () {
    if (!holding) return;
    holding = false;
    removeRunDependency('svg-pictures');
  };
  var previous = Module['monitorRunDependencies'];
  // The packed files land in the file system one by one, in one go, as the package arrives: the
  // first of them says the rest follow before anything else runs. The program's start waits for
  // the pictures only while something else holds it too (the program still downloading); the
  // sprites not decoded by then are drawn by its own rasteriser.
  Module['monitorRunDependencies'] = function (left) {
    if (previous) previous(left);
    if (holding && left === 1) Promise.resolve().then(release);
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
      err('the browser cannot draw the sprites (' + e + '): the program draws them');
    }).then(release);
  };
})();
