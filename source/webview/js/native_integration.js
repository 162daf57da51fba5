// Injected by the browser component at the start of every document, before the page's own scripts.
// It gives the page window.__JUCE__, the object that the framework's page library talks through:
// messages go to the native side through WebKit's script message handler named "__JUCE__", and the
// native side answers by evaluating calls of window.__JUCE__.backend.emitByBackend.
//
// The native side replaces the one identifier in upper case below by the initialisation data, as
// a JSON object literal, before injecting this file.
(function () {
    "use strict";

    const initialisationData = __JUCE_INITIALISATION_DATA__;

    // The handler is looked up on every call, not captured once, so that it works whenever the
    // embedder installs it before the first message.
    function postMessage(message) {
        window.webkit.messageHandlers.__JUCE__.postMessage(message);
    }

    class Backend {
        constructor() {
            this.listenersByEventId = new Map();
            this.nextListenerId = 0;
        }

        // Returns the token that removeEventListener takes.
        addEventListener(eventId, listener) {
            if (!this.listenersByEventId.has(eventId))
                this.listenersByEventId.set(eventId, new Map());

            const listenerId = this.nextListenerId++;
            this.listenersByEventId.get(eventId).set(listenerId, listener);
            return [eventId, listenerId];
        }

        removeEventListener(token) {
            if (!Array.isArray(token) || token.length !== 2)
                return;

            const [eventId, listenerId] = token;
            const listeners = this.listenersByEventId.get(eventId);

            if (listeners === undefined)
                return;

            listeners.delete(listenerId);

            if (listeners.size === 0)
                this.listenersByEventId.delete(eventId);
        }

        emitEvent(eventId, payload) {
            postMessage(JSON.stringify({ eventId: eventId, payload: payload }));
        }

        // The native side passes the payload as JSON text, which keeps the evaluated call a plain
        // string literal whatever the payload holds.
        emitByBackend(eventId, payloadJson) {
            const listeners = this.listenersByEventId.get(eventId);

            if (listeners === undefined)
                return;

            const payload = JSON.parse(payloadJson);

            // A listener may remove itself or another one while the event is being delivered; one
            // that has been removed is not called any more.
            for (const [listenerId, listener] of Array.from(listeners))
                if (listeners.has(listenerId))
                    listener(payload);
        }
    }

    window.__JUCE__ = {
        postMessage: postMessage,
        initialisationData: initialisationData,
        backend: new Backend(),
    };
})();
