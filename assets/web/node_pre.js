// pinpick for Node: Node's own fetch cannot read a file path, so the module is handed its bytes.
if (typeof require === 'function' && !Module['wasmBinary']) {
  Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'pinpick.wasm'));
}
