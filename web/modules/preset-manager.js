// Page-side preset controller. It reaches the plug-in's preset manager only through the editor's
// native functions and keeps a cached copy of the current preset name and of the preset list.

const NATIVE_POLL_INTERVAL_MS = 50;

const nativeFunctionNames = [
    "savePreset",
    "savePresetWithDialog",
    "loadPreset",
    "loadPresetFromFile",
    "getPresetList",
    "getCurrentPreset",
    "selectNextPreset",
    "selectPreviousPreset",
    "deletePreset",
    "isFactoryPreset",
];

const failedDialogResult = () => ({ success: false, name: "" });

export class PresetManager {
    constructor(options = {}) {
        const settings = options || {};

        this.displayElement = settings.displayElement;
        this.prevButton = settings.prevButton;
        this.nextButton = settings.nextButton;
        this.saveButton = settings.saveButton;
        this.loadButton = settings.loadButton;
        this.deleteButton = settings.deleteButton;
        this.getNativeFunction = settings.getNativeFunction;
        this.onPresetChanged = settings.onPresetChanged || (() => {});
        this.onPresetListUpdated = settings.onPresetListUpdated || (() => {});

        this.currentPreset = "Default";
        this.presetList = [];
        this.isInitialized = false;

        for (const name of nativeFunctionNames)
            this[`_${name}`] = null;
    }

    async initialize() {
        if (this.isInitialized)
            return;

        await this._waitForNative();

        if (!this.getNativeFunction) {
            console.error("[PresetManager] getNativeFunction not provided - native functions unavailable");
            return;
        }

        for (const name of nativeFunctionNames)
            this[`_${name}`] = this.getNativeFunction(name);

        const handlers = [
            [this.prevButton, () => this.selectPrevious()],
            [this.nextButton, () => this.selectNext()],
            [this.saveButton, () => this.saveWithDialog()],
            [this.loadButton, () => this.loadFromFile()],
            [this.deleteButton, () => this.promptDelete()],
        ];

        for (const [button, handler] of handlers) {
            if (button)
                button.addEventListener("click", handler);
        }

        await this.refresh();
        this.isInitialized = true;
    }

    // The page library needs the injected backend; it may arrive after this module runs.
    _waitForNative() {
        const isReady = () => typeof window !== "undefined" && window.__JUCE__ && window.__JUCE__.backend;

        return new Promise((resolve) => {
            const poll = () => {
                if (isReady())
                    resolve();
                else
                    setTimeout(poll, NATIVE_POLL_INTERVAL_MS);
            };
            poll();
        });
    }

    async refresh() {
        await this._attempt("Refresh failed", undefined, async () => {
            const current = await this._getCurrentPreset();
            this.currentPreset = current || "Default";

            const list = await this._getPresetList();
            this.presetList = Array.isArray(list) ? list : [];

            this._updateDisplay();
            this.onPresetListUpdated(this.presetList);
        });
    }

    loadPreset(name) {
        return this._attempt("Load failed", false, async () => {
            const loaded = await this._loadPreset(name);

            if (loaded === true) {
                this.currentPreset = name;
                this._updateDisplay();
                this.onPresetChanged(name);
            }

            return loaded;
        });
    }

    selectNext() {
        return this._selectNeighbour("selectNext", () => this._selectNextPreset());
    }

    selectPrevious() {
        return this._selectNeighbour("selectPrevious", () => this._selectPreviousPreset());
    }

    // The native side works out the neighbour from its own list and current name; the cached list
    // plays no part, so a step reaches presets the cache has not seen yet.
    _selectNeighbour(operation, askNative) {
        return this._attempt(`${operation} failed`, false, async () => {
            const name = await askNative();
            return typeof name === "string" && name.length > 0 ? await this.loadPreset(name) : false;
        });
    }

    async savePreset(name) {
        if (name === undefined || name === null || String(name).trim() === "") {
            console.warn("[PresetManager] Empty preset name");
            return false;
        }

        return this._attempt("Save failed", false, async () => {
            const trimmed = String(name).trim();
            const saved = await this._savePreset(trimmed);

            if (saved === true) {
                this.currentPreset = trimmed;
                await this.refresh();
                this.onPresetChanged(this.currentPreset);
            }

            return saved;
        });
    }

    saveWithDialog() {
        return this._attempt("saveWithDialog failed", failedDialogResult(),
            async () => this._applyDialogResult(await this._savePresetWithDialog()));
    }

    loadFromFile() {
        return this._attempt("loadFromFile failed", failedDialogResult(),
            async () => this._applyDialogResult(await this._loadPresetFromFile()));
    }

    async _applyDialogResult(result) {
        if (!result || result.success !== true)
            return failedDialogResult();

        this.currentPreset = result.name;
        this._updateDisplay();
        await this.refresh();
        this.onPresetChanged(this.currentPreset);
        return result;
    }

    deletePreset(name) {
        return this._attempt("Delete failed", false, async () => {
            if ((await this._isFactoryPreset(name)) === true) {
                console.warn("[PresetManager] Cannot delete factory presets");
                return false;
            }

            const deleted = await this._deletePreset(name);

            // The refresh also picks up the native current name, which falls back when the
            // deleted preset was the current one.
            if (deleted === true)
                await this.refresh();

            return deleted;
        });
    }

    isFactoryPreset(name) {
        return this._attempt("isFactoryPreset failed", false, () => this._isFactoryPreset(name));
    }

    // Each operation logs its own failure and settles on its fallback, so that a broken native
    // side never leaves a button's promise rejected.
    async _attempt(failure, fallback, operation) {
        try {
            return await operation();
        } catch (error) {
            console.error(`[PresetManager] ${failure}:`, error);
            return fallback;
        }
    }

    promptDelete() {
        if (window.confirm(`Delete preset "${this.currentPreset}"?`))
            this.deletePreset(this.currentPreset);
    }

    getCurrentPreset() {
        return this.currentPreset;
    }

    getPresetList() {
        return [...this.presetList];
    }

    // Preset names come from files the user named: always text, never markup.
    _updateDisplay() {
        if (this.displayElement)
            this.displayElement.textContent = this.currentPreset;
    }
}

export function createPresetBar(containerId, options = {}) {
    const container = document.getElementById(containerId);
    if (!container) {
        console.error(`[PresetManager] Container not found: ${containerId}`);
        return null;
    }

    const make = (tag, className, text, title) => {
        const element = document.createElement(tag);
        element.className = className;
        if (text !== undefined)
            element.textContent = text;
        if (title !== undefined)
            element.title = title;
        return element;
    };

    const bar = make("div", "preset-bar");
    bar.setAttribute("style", "display: flex; align-items: center; gap: 8px;");

    const prevButton = make("button", "preset-prev", "\u003C", "Previous preset");
    const nameDisplay = make("span", "preset-name", "Default");
    nameDisplay.setAttribute("style", "min-width: 120px; text-align: center;");
    const nextButton = make("button", "preset-next", "\u003E", "Next preset");
    const loadButton = make("button", "preset-load", "Load", "Load preset from file");
    const saveButton = make("button", "preset-save", "Save", "Save preset");

    bar.append(prevButton, nameDisplay, nextButton, loadButton, saveButton);
    container.replaceChildren(bar);

    const manager = new PresetManager({
        displayElement: nameDisplay,
        prevButton,
        nextButton,
        loadButton,
        saveButton,
        ...(options || {}),
    });

    manager.initialize();
    return manager;
}

if (typeof window !== "undefined") {
    window.TolvanePresetManager = PresetManager;
    window.createPresetBar = createPresetBar;
}
