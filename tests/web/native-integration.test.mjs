// The injected native integration script under the framework's page library, in headless Chromium,
// with the test playing the plug-in's side.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { launchBrowser } from "./helpers/browser.mjs";
import { installNativeIntegration, waitForMessage } from "./helpers/nativeIntegration.mjs";

const origin = "http://pendrift.test";
const pageLibrary = readFileSync(new URL("../../node_modules/juce-framework-frontend-mirror/index.js", import.meta.url), "utf8");

const files = {
    "/": ["text/html", `<!doctype html><script type="module">
        import * as juce from "./js/juce/index.js";
        window.juce = juce;
        window.libraryLoaded = true;
    </script>`],
    "/js/juce/index.js": ["text/javascript", pageLibrary],
    "/js/juce/check_native_interop.js": ["text/javascript", ""],
};

const relays = {
    __juce__sliders: ["blend", "wobble_rate"],
    __juce__toggles: ["mono_safe"],
    __juce__comboBoxes: ["wobble_era"],
    __juce__functions: ["getPresetList", "loadPreset"],
};

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A page with the library loaded on top of the injected script; extra initialisation data entries
// are merged over the relays above.
async function openPage(entries = {}, onMessage = () => {}) {
    const page = await browser.newPage();
    await page.route(`${origin}/**`, (route) => {
        const file = files[new URL(route.request().url()).pathname];
        return file ? route.fulfill({ contentType: file[0], body: file[1] }) : route.fulfill({ status: 404 });
    });

    const native = await installNativeIntegration(page, { ...relays, ...entries }, onMessage);
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => window.libraryLoaded === true);
    return { page, ...native };
}

test("the library creates one state per relay and asks the native side for its state", async () => {
    const { page, messages } = await openPage({ custom: "a $& b" });

    for (const id of ["__juce__sliderblend", "__juce__sliderwobble_rate", "__juce__togglemono_safe", "__juce__comboBoxwobble_era"])
        await waitForMessage(messages, (m) => m.eventId === id && m.payload.eventType === "requestInitialUpdate");

    assert.equal(messages.length, 4);
    assert.equal(await page.evaluate(() => window.__JUCE__.initialisationData.custom), "a $& b");
    assert.deepEqual(await page.evaluate(() => window.__JUCE__.initialisationData.__juce__platform), ["linux"]);
    await page.close();
});

test("values and properties from the native side reach each kind of state", async () => {
    const { page, emit } = await openPage();

    const cases = [
        { getter: "getSliderState", name: "blend", identifier: "__juce__sliderblend",
          properties: { start: 0, end: 100, skew: 1, name: "Blend", label: "%", numSteps: 101, interval: 1, parameterIndex: 0 },
          value: 42, read: "getScaledValue" },
        { getter: "getToggleState", name: "mono_safe", identifier: "__juce__togglemono_safe",
          properties: { name: "Mono Safe", parameterIndex: 14 }, value: true, read: "getValue" },
        { getter: "getComboBoxState", name: "wobble_era", identifier: "__juce__comboBoxwobble_era",
          properties: { name: "Era", parameterIndex: 1, choices: ["A", "B", "C"] }, value: 0.5, read: "getChoiceIndex",
          expected: 1 },
    ];

    for (const c of cases) {
        await page.evaluate(({ getter, name }) => {
            const state = window.juce[getter](name);
            window.calls = { value: 0, properties: 0 };
            state.valueChangedEvent.addListener(() => window.calls.value++);
            state.propertiesChangedEvent.addListener(() => window.calls.properties++);
        }, c);

        await emit(c.identifier, { eventType: "propertiesChanged", ...c.properties });
        await emit(c.identifier, { eventType: "valueChanged", value: c.value });

        const seen = await page.evaluate(({ getter, name, read }) => {
            const state = window.juce[getter](name);
            return { properties: state.properties, value: state[read](), calls: window.calls };
        }, c);

        assert.deepEqual(seen.properties, c.properties, c.name);
        assert.equal(seen.value, c.expected ?? c.value, c.name);
        assert.deepEqual(seen.calls, { value: 1, properties: 1 }, c.name);
    }
    await page.close();
});

test("setters send the messages the relays expect", async () => {
    const { page, messages, emit } = await openPage();
    await emit("__juce__sliderblend", { eventType: "propertiesChanged", start: 0, end: 100, skew: 1, name: "Blend",
        label: "%", numSteps: 101, interval: 1, parameterIndex: 0 });
    await emit("__juce__comboBoxwobble_era", { eventType: "propertiesChanged", name: "Era", parameterIndex: 1,
        choices: ["A", "B", "C"] });
    messages.length = 0;

    await page.evaluate(() => {
        const slider = window.juce.getSliderState("blend");
        slider.sliderDragStarted();
        slider.setNormalisedValue(0.123);
        slider.sliderDragEnded();
        window.juce.getToggleState("mono_safe").setValue(false);
        window.juce.getComboBoxState("wobble_era").setChoiceIndex(2);
    });
    await waitForMessage(messages, (m) => m.eventId === "__juce__comboBoxwobble_era");

    assert.deepEqual(messages, [
        { eventId: "__juce__sliderblend", payload: { eventType: "sliderDragStarted" } },
        { eventId: "__juce__sliderblend", payload: { eventType: "valueChanged", value: 12 } },
        { eventId: "__juce__sliderblend", payload: { eventType: "sliderDragEnded" } },
        { eventId: "__juce__togglemono_safe", payload: { eventType: "valueChanged", value: false } },
        { eventId: "__juce__comboBoxwobble_era", payload: { eventType: "valueChanged", value: 1 } },
    ]);
    await page.close();
});

test("a native function's promise resolves with the answer to its own call", async () => {
    let emitToPage;
    const { page, messages, emit } = await openPage({}, (message) => {
        // Answer the second call first, so that answers are matched by id, not by order.
        if (message.eventId === "__juce__invoke" && message.payload.name === "getPresetList")
            setTimeout(() => emitToPage("__juce__complete", { promiseId: message.payload.resultId, result: ["Default", "Warm"] }), 50);
        if (message.eventId === "__juce__invoke" && message.payload.name === "loadPreset")
            emitToPage("__juce__complete", { promiseId: message.payload.resultId, result: { success: true, name: "Warm" } });
    });
    emitToPage = emit;

    const results = await page.evaluate(() => Promise.all([
        window.juce.getNativeFunction("getPresetList")(),
        window.juce.getNativeFunction("loadPreset")("Warm", 3),
    ]));

    assert.deepEqual(results, [["Default", "Warm"], { success: true, name: "Warm" }]);
    const invoke = messages.find((m) => m.payload.name === "loadPreset");
    assert.deepEqual(invoke.payload.params, ["Warm", 3]);
    assert.equal(typeof invoke.payload.resultId, "number");
    await page.close();
});

test("a removed listener is not called again, even when removed during delivery", async () => {
    const { page, emit } = await openPage();
    await page.evaluate(() => {
        const backend = window.__JUCE__.backend;
        window.heard = [];
        let second;
        const first = backend.addEventListener("ping", (p) => {
            window.heard.push(`first ${p.n}`);
            backend.removeEventListener(first);
            backend.removeEventListener(second);
        });
        second = backend.addEventListener("ping", (p) => window.heard.push(`second ${p.n}`));
        backend.addEventListener("ping", (p) => window.heard.push(`third ${p.n}`));
    });

    await emit("ping", { n: 1 });
    await emit("ping", { n: 2 });
    await emit("nobody-listens", {});

    assert.deepEqual(await page.evaluate(() => window.heard), ["first 1", "third 1", "third 2"]);
    await page.close();
});
