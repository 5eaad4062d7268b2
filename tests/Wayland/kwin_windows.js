// KWin's own view of its windows, for the tests: loaded over D-Bus into the compositor under
// test, it sends the test every window (place, layer, stacking, state) and every activation since
// it was loaded, whenever a window comes, goes, moves or is activated.
var activations = [];

function describe(c) {
    var g = c.frameGeometry;
    return {
        caption: c.caption, pid: c.pid, x: g.x, y: g.y, width: g.width, height: g.height,
        active: c === workspace.activeClient, wantsInput: c.wantsInput, keepAbove: c.keepAbove,
        layer: c.layer, stackingOrder: c.stackingOrder, skipTaskbar: c.skipTaskbar,
        skipSwitcher: c.skipSwitcher, onAllDesktops: c.onAllDesktops
    };
}

function report() {
    var windows = workspace.clientList().map(describe);
    callDBus("org.quorvel.TestKWinWindows", "/windows", "org.quorvel.TestKWinWindows", "windows",
             JSON.stringify({windows: windows, activations: activations}));
}

function watch(c) {
    c.frameGeometryChanged.connect(report);
    c.stackingOrderChanged.connect(report);
}

workspace.clientList().forEach(watch);
workspace.clientAdded.connect(function (c) { watch(c); report(); });
workspace.clientRemoved.connect(report);
workspace.clientActivated.connect(function (c) {
    activations.push(c ? c.caption : "");
    report();
});
report();
