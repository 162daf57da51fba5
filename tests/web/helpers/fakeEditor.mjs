// Plays the editor's side for page tests: serves the page folder and the npm page library under one
// root, injects the native integration script, answers every relay the way the parameter
// attachments do, and answers the ten native functions from a small preset model.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { emitByBackend, installNativeIntegration } from "./nativeIntegration.mjs";

const repoRoot = fileURLToPath(new URL("../../../", import.meta.url));
const webRoot = path.join(repoRoot, "web");
const pageLibraryPath = path.join(repoRoot, "node_modules/juce-framework-frontend-mirror/index.js");

export const rootUrl = "https://pendrift.test/";

// The processor's parameters as their relays describe them: ranges, steps and skews of the
// sliders, choices of the combo boxes, and every default.
export const sliderParameters = {
    blend: { start: 0, end: 1, interval: 0.01, skew: 1, value: 0.5 },
    wobble_rate: { start: 0.1, end: 10, interval: 0.01, skew: 0.5, value: 2 },
    wobble_depth: { start: 0, end: 100, interval: 0.1, skew: 1, value: 25 },
    unison_detune: { start: 0, end: 50, interval: 0.1, skew: 1, value: 15 },
    unison_spread: { start: 0, end: 100, interval: 0.1, skew: 1, value: 75 },
    width: { start: 0, end: 200, interval: 0.1, skew: 1, value: 100 },
    mix: { start: 0, end: 100, interval: 0.1, skew: 1, value: 50 },
    focus_low: { start: 20, end: 500, interval: 1, skew: 0.3, value: 20 },
    focus_high: { start: 1000, end: 20000, interval: 1, skew: 0.3, value: 20000 },
    delay: { start: 0, end: 50, interval: 0.1, skew: 1, value: 0 },
    feedback: { start: 0, end: 80, interval: 0.1, skew: 1, value: 0 },
    random_amt: { start: 0, end: 100, interval: 0.1, skew: 1, value: 15 },
};

export const comboParameters = {
    wobble_era: { choices: ["60s", "70s", "80s"], value: 1 },
    wobble_shape: { choices: ["Sine", "Triangle", "Random"], value: 0 },
    unison_voices: { choices: ["2", "3", "4", "5", "7"], value: 1 },
    unison_dist: { choices: ["Linear", "Exp", "Random"], value: 0 },
};

export const toggleParameters = { wobble_sync: false, mono_safe: true };

export const nativeFunctionNames = [
    "savePreset", "savePresetWithDialog", "loadPreset", "loadPresetFromFile", "getPresetList",
    "getCurrentPreset", "selectNextPreset", "selectPreviousPreset", "deletePreset", "isFactoryPreset",
];

const contentTypes = { ".html": "text/html", ".js": "text/javascript", ".jpg": "image/jpeg", ".png": "image/png" };

// The resource paths of the editor: the page folder, and the npm page library beside its interop check.
async function serve(route) {
    const requested = new URL(route.request().url()).pathname;
    const file = requested === "/" ? path.join(webRoot, "index.html")
        : requested === "/js/juce/index.js" ? pageLibraryPath
        : path.join(webRoot, requested);

    try {
        const body = readFileSync(file);
        await route.fulfill({ status: 200, contentType: contentTypes[path.extname(file)], body });
    } catch {
        await route.fulfill({ status: 404, body: "" });
    }
}

const approximatelyEqual = (a, b) => Math.abs(a - b) < 1e-6;

const relayEventId = (kind, id) => `__juce__${kind}${id}`;

export class FakeEditor {
    constructor(page) {
        this.page = page;
        this.sliders = structuredClone(sliderParameters);
        this.combos = structuredClone(comboParameters);
        this.toggles = { ...toggleParameters };

        // What the page sent: every value per relay, gestures, and native calls in order.
        this.sentValues = [];
        this.gestures = [];
        this.calls = [];
        this.received = 0;

        // Relays whose parameter ignores the page, as a parameter the host holds would.
        this.frozen = new Set();

        // The preset side: a sorted list, the current name, factory names; a test may replace any
        // function, and a function that returns undefined never answers.
        this.presets = { list: ["Default", "Lush", "Warm"], current: "Default", factory: ["Default"] };
        this.dialogAnswer = { success: false, name: "" };
        this.functions = this.#presetFunctions();

        // Answers go out one after another, in the order the page's messages arrived.
        this.outgoing = Promise.resolve();
    }

    // Opens the page with the editor's side installed; resolves once every relay and the preset
    // bar have had their first answers.
    static async open(browser, prepare = () => {}) {
        const context = await browser.newContext({ viewport: { width: 600, height: 480 } });
        const page = await context.newPage();
        const editor = new FakeEditor(page);
        prepare(editor);

        editor.consoleMessages = [];
        page.on("console", (message) => editor.consoleMessages.push({ type: message.type(), text: message.text() }));
        page.on("pageerror", (error) => editor.consoleMessages.push({ type: "pageerror", text: String(error) }));

        await page.route(`${rootUrl}**`, (route) => serve(route));
        await installNativeIntegration(page, {
            __juce__functions: nativeFunctionNames,
            __juce__sliders: Object.keys(sliderParameters),
            __juce__toggles: Object.keys(toggleParameters),
            __juce__comboBoxes: Object.keys(comboParameters),
        }, (message) => editor.#receive(message));

        await page.goto(rootUrl);
        await editor.settled();
        return editor;
    }

    // Serves the page's files alone, as a plain browser would get them; records the paths asked for.
    static async serverOnly(page) {
        const requested = [];
        await page.route(`${rootUrl}**`, (route) => {
            requested.push(new URL(route.request().url()).pathname);
            return serve(route);
        });
        return { requested };
    }

    async close() {
        await this.page.context().close();
    }

    // Waits until the page has gone quiet: every message answered, nothing new for a moment, and
    // no arc gliding any more.
    async settled() {
        for (let seen = -1; seen !== this.received;) {
            seen = this.received;
            await this.outgoing;
            await this.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 30)));
        }
        await this.arcsAtRest();
    }

    // Resolves once no knob arc changes between two display frames.
    async arcsAtRest() {
        const arcsMoved = () => new Promise((resolve) => {
            const offsets = () => [...document.querySelectorAll(".knob-vine")].map((vine) => vine.style.strokeDashoffset).join();
            const before = offsets();
            requestAnimationFrame(() => requestAnimationFrame(() => resolve(offsets() !== before)));
        });

        // A full-range glide rests within about 60 frames; far more means the loop never stops.
        for (let attempt = 0; await this.page.evaluate(arcsMoved); ++attempt) {
            if (attempt > 300)
                throw new Error("knob arcs never came to rest");
        }
    }

    // A parameter change from the host side (automation, a preset load): the attachment sends it.
    async automate(id, value) {
        let kind = "toggle";
        if (id in this.sliders) {
            kind = "slider";
            this.sliders[id].value = value;
        } else if (id in this.combos) {
            kind = "comboBox";
            this.combos[id].value = value;
        } else {
            this.toggles[id] = value;
        }
        await this.#emit(relayEventId(kind, id), this.#valueEvent(kind, id));
    }

    // Sends a relay's properties as its attachment would; lets a test give a knob another range.
    async sendSliderProperties(id, properties) {
        Object.assign(this.sliders[id], properties);
        await this.#emit(relayEventId("slider", id), this.#propertiesEvent("slider", id));
    }

    valuesSentFor(id) {
        return this.sentValues.filter((sent) => sent.id === id).map((sent) => sent.value);
    }

    callsOf(name) {
        return this.calls.filter((call) => call.name === name).map((call) => call.params);
    }

    #emit(eventId, payload) {
        this.outgoing = this.outgoing.then(() => emitByBackend(this.page, eventId, payload)).catch(() => {});
        return this.outgoing;
    }

    // The value as the page sees it: a combo box's is its choice index over the last index.
    #valueEvent(kind, id) {
        if (kind === "slider")
            return { eventType: "valueChanged", value: this.sliders[id].value };
        if (kind === "comboBox") {
            const { choices, value } = this.combos[id];
            return { eventType: "valueChanged", value: value / (choices.length - 1) };
        }
        return { eventType: "valueChanged", value: this.toggles[id] };
    }

    #propertiesEvent(kind, id) {
        if (kind === "slider") {
            const { start, end, interval, skew } = this.sliders[id];
            return {
                eventType: "propertiesChanged", start, end, skew, name: id, label: "",
                numSteps: Math.round((end - start) / interval) + 1, interval,
                parameterIndex: Object.keys(sliderParameters).indexOf(id),
            };
        }
        if (kind === "comboBox")
            return { eventType: "propertiesChanged", name: id, parameterIndex: -1, choices: this.combos[id].choices };
        return { eventType: "propertiesChanged", name: id, parameterIndex: -1 };
    }

    #receive({ eventId, payload }) {
        ++this.received;
        if (eventId === "__juce__invoke")
            return this.#invoke(payload);

        const match = /^__juce__(slider|comboBox|toggle)(.+)$/.exec(eventId);
        if (!match)
            return;

        const [, kind, id] = match;
        const { eventType, value } = payload;

        if (eventType === "requestInitialUpdate") {
            this.#emit(eventId, this.#propertiesEvent(kind, id));
            this.#emit(eventId, this.#valueEvent(kind, id));
        } else if (eventType === "sliderDragStarted" || eventType === "sliderDragEnded") {
            this.gestures.push({ id, eventType });
        } else if (eventType === "valueChanged") {
            this.sentValues.push({ id, value });
            this.#setFromPage(kind, id, value);
        }
    }

    // The attachments: snap the value, leave an unchanged parameter alone, echo any change back.
    #setFromPage(kind, id, value) {
        if (this.frozen.has(id))
            return;

        if (kind === "slider") {
            const parameter = this.sliders[id];
            const steps = Math.round((value - parameter.start) / parameter.interval);
            const snapped = Math.min(parameter.end, Math.max(parameter.start, parameter.start + steps * parameter.interval));
            if (!approximatelyEqual(snapped, parameter.value))
                this.automate(id, snapped);
        } else if (kind === "comboBox") {
            const count = this.combos[id].choices.length;
            const index = Math.round(Math.min(1, Math.max(0, value)) * (count - 1));
            if (index !== this.combos[id].value)
                this.automate(id, index);
        } else if (Boolean(value) !== this.toggles[id]) {
            this.automate(id, Boolean(value));
        }
    }

    async #invoke({ name, params, resultId }) {
        this.calls.push({ name, params });
        const answer = await this.functions[name](...params);
        if (answer !== undefined)
            await this.#emit("__juce__complete", { promiseId: resultId, result: answer });
    }

    #presetFunctions() {
        const presets = this.presets;
        const step = (offset) => {
            const { list, current } = presets;
            if (list.length === 0)
                return current;
            const index = list.indexOf(current);
            if (index < 0)
                return list[0];
            return list[(index + offset + list.length) % list.length];
        };

        return {
            savePreset: (name) => {
                if (name === undefined || presets.factory.includes(String(name)))
                    return false;
                if (!presets.list.includes(String(name)))
                    presets.list = [...presets.list, String(name)].sort();
                presets.current = String(name);
                return true;
            },
            savePresetWithDialog: () => this.dialogAnswer,
            loadPreset: (name) => {
                if (!presets.list.includes(name))
                    return false;
                presets.current = name;
                return true;
            },
            loadPresetFromFile: () => this.dialogAnswer,
            getPresetList: () => [...presets.list],
            getCurrentPreset: () => presets.current,
            selectNextPreset: () => step(1),
            selectPreviousPreset: () => step(-1),
            deletePreset: (name) => {
                if (!presets.list.includes(name) || presets.factory.includes(name))
                    return false;
                presets.list = presets.list.filter((listed) => listed !== name);
                if (presets.current === name)
                    presets.current = "Default";
                return true;
            },
            isFactoryPreset: (name) => presets.factory.includes(name),
        };
    }
}
