// Lets a page test play the plug-in's side of the native integration: it injects the same script
// that the browser component injects, routes what the page posts to the test, and emits events
// into the page the way the browser component does.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const nativeIntegrationScriptPath = fileURLToPath(
    new URL("../../../source/webview/js/native_integration.js", import.meta.url));

const placeholder = "__JUCE_INITIALISATION_DATA__";

// The lists that the browser component always sends; a test gives only those it needs.
export function initialisationData(entries = {}) {
    return {
        __juce__platform: ["linux"],
        __juce__functions: [],
        __juce__registeredGlobalEventIds: [],
        __juce__sliders: [],
        __juce__toggles: [],
        __juce__comboBoxes: [],
        ...entries,
    };
}

// The injected script's text with the initialisation data filled in (missing lists default to
// empty, the platform to "linux").
export function nativeIntegrationScript(entries = {}) {
    const source = readFileSync(nativeIntegrationScriptPath, "utf8");

    if (source.split(placeholder).length !== 2)
        throw new Error(`${nativeIntegrationScriptPath} must hold its placeholder exactly once`);

    // A function replacement, so that "$" in the data is not read as a replacement pattern.
    return source.replace(placeholder, () => JSON.stringify(initialisationData(entries)));
}

// Installs window.webkit.messageHandlers.__JUCE__ in every document of the page, routing each
// posted text to onMessage (called in node with the text), before any other init script added later.
export async function installMessageHandler(page, onMessage, bindingName = "__pendriftPostToNative") {
    await page.exposeFunction(bindingName, onMessage);
    await page.addInitScript((name) => {
        window.webkit = window.webkit || {};
        window.webkit.messageHandlers = window.webkit.messageHandlers || {};
        window.webkit.messageHandlers.__JUCE__ = { postMessage: (text) => { window[name](text); } };
    }, bindingName);
}

// Sets the page up as the browser component would: the message handler, then the injected script.
// Returns the messages the page posted, parsed, in the order it posted them (the array fills as
// they arrive), and an emit function that sends an event to the page.
export async function installNativeIntegration(page, entries = {}, onMessage = () => {}) {
    const messages = [];

    await installMessageHandler(page, (text) => {
        const message = JSON.parse(text);
        messages.push(message);
        onMessage(message);
    });

    await page.addInitScript({ content: nativeIntegrationScript(entries) });

    return { messages, emit: (eventId, payload) => emitByBackend(page, eventId, payload) };
}

// What the browser component evaluates to send an event to the page.
export async function emitByBackend(page, eventId, payload) {
    await page.evaluate(([id, json]) => window.__JUCE__.backend.emitByBackend(id, json),
        [eventId, JSON.stringify(payload)]);
}

// Waits until a posted message matches the predicate and returns it.
export async function waitForMessage(messages, predicate, timeoutMs = 5000) {
    const deadline = Date.now() + timeoutMs;

    for (;;) {
        const found = messages.find(predicate);

        if (found !== undefined)
            return found;

        if (Date.now() > deadline)
            throw new Error(`no matching message among ${JSON.stringify(messages)}`);

        await new Promise((resolve) => setTimeout(resolve, 10));
    }
}
