// The diagram page: Excalidraw with the host's contract.
//  - window.loadScene(text) shows the scene whose JSON text it is given (its appState's theme
//    included) and clears the undo history;
//  - "ready" is posted to the host's "excalidraw" handler once loadScene can be called;
//  - "stateChanged" with the whole scene as JSON text is posted after the user changes the
//    drawing (a quarter of a second after the last change; selecting, scrolling and the page's
//    own loads report nothing).
// After each load the title becomes "Diagram · <number of elements>" once it is drawn.
(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  function post(message) {
    if (handlers && handlers.excalidraw) handlers.excalidraw.postMessage(message);
  }
  var root = document.getElementById("app");
  var lib = window.ExcalidrawLib;
  if (!lib || !window.React || !window.ReactDOM) {
    root.className = "missing";
    root.textContent = "The diagram editor's web app is not installed. Run scripts/setup, then build again.";
    console.error("The Excalidraw web app files are missing");
    return;
  }

  var api = null;
  var waiting = null;
  var reportTimer = 0;
  var lastVersion = -1;

  function parse(text) {
    try {
      var scene = JSON.parse(text);
      return scene && typeof scene === "object" && !Array.isArray(scene) ? scene : {};
    } catch (e) {
      return {};
    }
  }

  // A label bound to a box sits where its alignment puts it inside the box, as after an edit.
  function placeLabels(elements) {
    var byId = {};
    elements.forEach(function (e) { byId[e.id] = e; });
    return elements.map(function (t) {
      var c = t.type === "text" && t.containerId ? byId[t.containerId] : null;
      if (!c || c.type === "arrow") return t;
      var pad = 5;
      var x = t.textAlign === "left" ? c.x + pad : t.textAlign === "right" ? c.x + c.width - t.width - pad : c.x + (c.width - t.width) / 2;
      var y = t.verticalAlign === "top" ? c.y + pad : t.verticalAlign === "bottom" ? c.y + c.height - t.height - pad : c.y + (c.height - t.height) / 2;
      return Object.assign({}, t, { x: x, y: y });
    });
  }

  function show(text) {
    var scene = parse(text);
    // Text measured here, in this page's fonts: a label keeps to its box whatever size the scene gave it.
    var restored = lib.restore(scene, null, null, { refreshDimensions: true, repairBindings: true });
    restored.elements = placeLabels(restored.elements);
    var state = scene.appState && typeof scene.appState === "object" ? scene.appState : {};
    var appState = { theme: state.theme === "light" ? "light" : "dark" };
    if (restored.appState && restored.appState.viewBackgroundColor) appState.viewBackgroundColor = restored.appState.viewBackgroundColor;
    api.updateScene({ elements: restored.elements, appState: appState, commitToHistory: false });
    var files = restored.files ? Object.keys(restored.files).map(function (k) { return restored.files[k]; }) : [];
    if (files.length) api.addFiles(files);
    api.history.clear();
    lastVersion = lib.getSceneVersion(api.getSceneElementsIncludingDeleted());
    if (restored.elements.length) api.scrollToContent(restored.elements, { fitToContent: true });
    var count = restored.elements.length;
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { document.title = "Diagram \u00b7 " + count; });
    });
  }

  window.loadScene = function (text) {
    if (!api) {
      waiting = String(text);
      return;
    }
    show(String(text));
  };

  function report() {
    reportTimer = 0;
    var version = lib.getSceneVersion(api.getSceneElementsIncludingDeleted());
    if (version === lastVersion) return;
    lastVersion = version;
    var json = lib.serializeAsJSON(api.getSceneElements(), api.getAppState(), api.getFiles(), "local");
    post({ type: "stateChanged", json: json });
  }

  function changed() {
    if (!api) return;
    if (reportTimer) clearTimeout(reportTimer);
    reportTimer = setTimeout(report, 250);
  }

  function attach(excalidrawAPI) {
    if (api || !excalidrawAPI) return;
    api = excalidrawAPI;
    window.excalidrawAPI = api;
    if (waiting !== null) {
      var text = waiting;
      waiting = null;
      show(text);
    }
    post({ type: "ready" });
  }

  var e = React.createElement;
  function App() {
    return e(lib.Excalidraw, {
      excalidrawAPI: attach,
      onChange: changed,
      autoFocus: true,
      UIOptions: {
        canvasActions: { loadScene: false, saveToActiveFile: false, export: false, saveAsImage: false }
      }
    });
  }
  ReactDOM.createRoot(root).render(e(App));
})();
