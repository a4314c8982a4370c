// The cashier page's script bridge. The SDK evaluates this file after every page load (and when a
// page asks for it again), so it installs itself once per page and keeps the page's listeners.
//
// Page to SDK: every command is a navigation to "paylanejsbridge://<command>?<arguments>" in a
// hidden frame of its own, so commands sent one after the other all arrive, in order, and the
// page itself never navigates. Native functions go as
// "paylanejsbridge://callNativeFunc?func=<name>&cbId=<id>&data=<JSON, percent-encoded>", with the
// data last. The SDK never answers into the page.
//
// SDK to page: hasListener(name) and callListener(name) for "h5BackAction" and "h5PageFinished".
(function () {
  'use strict';
  var existing = window.PaylaneJSBridge;
  if (existing && existing.__paylaneBridge === 1) return;

  var listeners = {};
  var nextCallbackId = 1;

  function send(url) {
    var frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = url;
    (document.body || document.documentElement).appendChild(frame);
    // The navigation has been asked for by now; the frame itself is of no further use.
    setTimeout(function () {
      if (frame.parentNode) frame.parentNode.removeChild(frame);
    }, 1000);
  }

  function text(value) {
    return value === undefined || value === null ? '' : String(value);
  }

  function command(name, args) {
    var pairs = [];
    if (args) {
      Object.keys(args).forEach(function (key) {
        var value = text(args[key]);
        if (key && value) pairs.push(encodeURIComponent(key) + '=' + encodeURIComponent(value));
      });
    }
    send('paylanejsbridge://' + encodeURIComponent(name) + (pairs.length ? '?' + pairs.join('&') : ''));
  }

  function call(func, data) {
    var id = nextCallbackId++;
    var json = JSON.stringify(data === undefined ? {} : data);
    send('paylanejsbridge://callNativeFunc?func=' + encodeURIComponent(text(func)) + '&cbId=' + id +
         '&data=' + encodeURIComponent(json));
    return id;
  }

  var bridge = {
    __paylaneBridge: 1,

    addListener: function (name, listener) {
      if (typeof listener !== 'function') return;
      (listeners[name] = listeners[name] || []).push(listener);
    },
    removeListener: function (name, listener) {
      if (!listeners[name]) return;
      listeners[name] = listener ? listeners[name].filter(function (l) { return l !== listener; }) : [];
    },
    hasListener: function (name) {
      return !!(listeners[name] && listeners[name].length);
    },
    callListener: function (name, data) {
      (listeners[name] || []).slice().forEach(function (listener) {
        try {
          listener(data);
        } catch (e) {
          if (window.console) console.error(e);
        }
      });
    },

    // Native functions: back, refresh, title, exit, backButton, refreshButton, action, pushWindow.
    call: call,
    // Bridge commands: onBack, onRefresh, setTitle, onExit, showBackButton, onLoadJs.
    command: command,

    back: function () { call('back'); },
    refresh: function () { call('refresh'); },
    setTitle: function (title) { call('title', { title: text(title) }); },
    showBackButton: function (show) { call('backButton', { bshow: !!show }); },
    showRefreshButton: function (show) { call('refreshButton', { bshow: !!show }); },
    action: function (data) { call('action', data); },
    pushWindow: function (url, title, method) {
      call('pushWindow', { url: text(url), title: text(title), method: text(method) });
    },
    // `result` is the base64 text of {"name": "loc:setResult('<memo>','<status>','<result>')"}.
    exit: function (result) { call('exit', { result: text(result) }); },
    // Builds that text from its three parts (any characters but "'" and ";").
    resultText: function (memo, status, result) {
      var name = "loc:setResult('" + text(memo) + "','" + text(status) + "','" + text(result) + "')";
      var bytes = new TextEncoder().encode(JSON.stringify({ name: name }));
      var binary = '';
      for (var i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
      return btoa(binary);
    }
  };

  try {
    Object.defineProperty(window, 'PaylaneJSBridge', { value: bridge, writable: false, configurable: true });
  } catch (e) {
    window.PaylaneJSBridge = bridge;
  }
  var ready;
  try {
    ready = new Event('PaylaneJSBridgeReady');
  } catch (e) {
    ready = document.createEvent('Event');
    ready.initEvent('PaylaneJSBridgeReady', false, false);
  }
  document.dispatchEvent(ready);
})();
