// The preset bar of the page and the preset module behind it, against the editor's native functions.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser } from "./helpers/browser.mjs";
import { FakeEditor } from "./helpers/fakeEditor.mjs";

let browser;

before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function withEditor(prepare, body) {
    const editor = await FakeEditor.open(browser, prepare);
    try {
        await body(editor, editor.page);
    } finally {
        await editor.close();
    }
}

// What the bar shows: the name, whether the list is open, its items and which are marked.
const bar = (page) => page.evaluate(() => {
    const list = document.querySelector("#presetDropdown");
    return {
        name: document.querySelector("#presetName").textContent,
        open: list.classList.contains("open"),
        items: [...list.children].map((item) => item.textContent),
        marked: [...list.querySelectorAll(".preset-dropdown-item.active")].map((item) => item.textContent),
    };
});

async function clickAndSettle(editor, selector) {
    await editor.page.click(selector);
    await editor.settled();
}

test("next and previous load the neighbour that the native side names", async () => {
    await withEditor((editor) => { editor.presets.current = "Lush"; }, async (editor, page) => {
        assert.deepEqual(await bar(page), { name: "Lush", open: false, items: ["Default", "Lush", "Warm"], marked: ["Lush"] });

        await clickAndSettle(editor, "#nextPreset");
        assert.deepEqual(await bar(page), { name: "Warm", open: false, items: ["Default", "Lush", "Warm"], marked: ["Warm"] });

        await clickAndSettle(editor, "#nextPreset");
        assert.equal((await bar(page)).name, "Default");

        await clickAndSettle(editor, "#prevPreset");
        assert.equal((await bar(page)).name, "Warm");

        assert.deepEqual(editor.callsOf("loadPreset"), [["Warm"], ["Default"], ["Warm"]]);
        // Steps load without asking for the list again.
        assert.equal(editor.callsOf("getPresetList").length, 1);

        // A native side with no neighbour to name loads nothing.
        editor.functions.selectNextPreset = () => "";
        await clickAndSettle(editor, "#nextPreset");
        assert.equal(editor.callsOf("loadPreset").length, 3);
    });
});

test("the list opens from the cache with the exact current name marked, and closes outside the bar", async () => {
    await withEditor(() => {}, async (editor, page) => {
        // A preset the native side gained since the last refresh is not listed yet.
        editor.presets.list.push("Zed");
        const callsBefore = editor.calls.length;

        await clickAndSettle(editor, "#presetName");
        assert.deepEqual(await bar(page), { name: "Default", open: true, items: ["Default", "Lush", "Warm"], marked: ["Default"] });
        assert.equal(editor.calls.length, callsBefore);

        // Clicks inside the bar leave it open; the name toggles it; a click elsewhere closes it.
        await clickAndSettle(editor, "#loadPreset");
        assert.equal((await bar(page)).open, true);
        await clickAndSettle(editor, "#presetName");
        assert.equal((await bar(page)).open, false);
        await clickAndSettle(editor, "#presetName");
        await page.mouse.click(300, 420);
        assert.equal((await bar(page)).open, false);

        // An item loads its preset, marks it, and closes the list.
        await clickAndSettle(editor, "#presetName");
        await clickAndSettle(editor, ".preset-dropdown-item:nth-child(2)");
        assert.deepEqual(await bar(page), { name: "Lush", open: false, items: ["Default", "Lush", "Warm"], marked: ["Lush"] });
    });

    await withEditor((editor) => { editor.presets.current = "lush"; }, async (editor, page) => {
        await clickAndSettle(editor, "#presetName");
        assert.deepEqual((await bar(page)).marked, []);
    });
});

test("an empty current name from the native side shows as Default", async () => {
    await withEditor((editor) => { editor.presets.current = ""; }, async (editor, page) => {
        assert.equal((await bar(page)).name, "Default");
    });
});

test("an item whose load fails closes the list and keeps the name shown", async () => {
    await withEditor((editor) => { editor.functions.loadPreset = () => false; }, async (editor, page) => {
        await clickAndSettle(editor, "#presetName");
        await clickAndSettle(editor, ".preset-dropdown-item:nth-child(3)");

        assert.deepEqual(editor.callsOf("loadPreset"), [["Warm"]]);
        assert.deepEqual(await bar(page), { name: "Default", open: false, items: ["Default", "Lush", "Warm"], marked: ["Default"] });
    });
});

test("cancelled dialogs change nothing; a chosen file shows its name after a refresh", async () => {
    await withEditor(() => {}, async (editor, page) => {
        await clickAndSettle(editor, "#presetName");
        const before = await bar(page);

        await clickAndSettle(editor, "#savePreset");
        await clickAndSettle(editor, "#loadPreset");
        assert.deepEqual(await bar(page), before);
        assert.equal(editor.callsOf("getPresetList").length, 1);

        editor.presets.list = ["Bright.Tape", "Default", "Lush", "Warm"];
        editor.presets.current = "Bright.Tape";
        editor.dialogAnswer = { success: true, name: "Bright.Tape" };
        await clickAndSettle(editor, "#savePreset");

        assert.deepEqual(await bar(page), {
            name: "Bright.Tape", open: true, items: ["Bright.Tape", "Default", "Lush", "Warm"], marked: ["Bright.Tape"],
        });
        assert.deepEqual(editor.callsOf("savePresetWithDialog"), [[], []]);

        // A file from outside the presets folder: its name shows, no item is marked, and the next
        // step starts again from the first listed preset.
        editor.presets.current = "Outside";
        editor.dialogAnswer = { success: true, name: "Outside" };
        await clickAndSettle(editor, "#loadPreset");
        assert.deepEqual(await bar(page), {
            name: "Outside", open: true, items: ["Bright.Tape", "Default", "Lush", "Warm"], marked: [],
        });
        await clickAndSettle(editor, "#nextPreset");
        assert.equal((await bar(page)).name, "Bright.Tape");
        assert.deepEqual(editor.callsOf("loadPresetFromFile"), [[], []]);
    });
});

test("a preset name with markup characters is shown as text in the bar and in the list", async () => {
    const name = `<img src=x onerror="window.injected=1"> & <b>bold</b>`;

    await withEditor((editor) => {
        editor.presets.list = ["Default", name];
        editor.presets.current = name;
    }, async (editor, page) => {
        await clickAndSettle(editor, "#presetName");
        const shown = await page.evaluate(() => ({
            elementsInName: document.querySelector("#presetName").children.length,
            elementsInItems: document.querySelectorAll(".preset-dropdown-item *").length,
            injected: window.injected === 1,
        }));

        assert.deepEqual(await bar(page), { name, open: true, items: ["Default", name], marked: [name] });
        assert.deepEqual(shown, { elementsInName: 0, elementsInItems: 0, injected: false });
    });
});

// The module on its own, as another page would use it.
test("PresetManager reports refusals and failures on the console and returns its failure values", async () => {
    await withEditor(() => {}, async (editor, page) => {
        // Methods of a manager that was never initialised have no native functions to call.
        const unbound = await page.evaluate(async () => {
            const { PresetManager } = await import("/modules/preset-manager.js");
            const manager = new PresetManager();
            return {
                refresh: await manager.refresh(),
                loadPreset: await manager.loadPreset("Warm"),
                selectNext: await manager.selectNext(),
                selectPrevious: await manager.selectPrevious(),
                savePreset: await manager.savePreset("Warm"),
                saveWithDialog: await manager.saveWithDialog(),
                loadFromFile: await manager.loadFromFile(),
                deletePreset: await manager.deletePreset("Warm"),
                isFactoryPreset: await manager.isFactoryPreset("Warm"),
                current: manager.getCurrentPreset(),
            };
        });
        assert.deepEqual(unbound, {
            refresh: undefined, loadPreset: false, selectNext: false, selectPrevious: false, savePreset: false,
            saveWithDialog: { success: false, name: "" }, loadFromFile: { success: false, name: "" },
            deletePreset: false, isFactoryPreset: false, current: "Default",
        });

        const errors = editor.consoleMessages.filter((m) => m.type === "error").map((m) => m.text.split(":")[0] + ":");
        assert.deepEqual(errors, [
            "[PresetManager] Refresh failed:", "[PresetManager] Load failed:", "[PresetManager] selectNext failed:",
            "[PresetManager] selectPrevious failed:", "[PresetManager] Save failed:",
            "[PresetManager] saveWithDialog failed:", "[PresetManager] loadFromFile failed:",
            "[PresetManager] Delete failed:", "[PresetManager] isFactoryPreset failed:",
        ]);

        editor.consoleMessages.length = 0;
        const refusals = await page.evaluate(async () => {
            const { PresetManager } = await import("/modules/preset-manager.js");
            const { getNativeFunction } = await import("/js/juce/index.js");
            const withoutFactory = new PresetManager();
            await withoutFactory.initialize();

            const manager = new PresetManager({ getNativeFunction });
            await manager.initialize();
            return {
                uninitialised: withoutFactory.isInitialized,
                initialised: manager.isInitialized,
                blank: await manager.savePreset("   "),
                factory: await manager.deletePreset("Default"),
                trimmed: await manager.savePreset("  Night  "),
                current: manager.getCurrentPreset(),
                list: manager.getPresetList(),
            };
        });
        assert.deepEqual(refusals, {
            uninitialised: false, initialised: true, blank: false, factory: false, trimmed: true,
            current: "Night", list: ["Default", "Lush", "Night", "Warm"],
        });
        assert.deepEqual(editor.consoleMessages.map(({ type, text }) => [type, text]), [
            ["error", "[PresetManager] getNativeFunction not provided - native functions unavailable"],
            ["warning", "[PresetManager] Empty preset name"],
            ["warning", "[PresetManager] Cannot delete factory presets"],
        ]);
        assert.deepEqual(editor.callsOf("savePreset"), [["Night"]]);
        assert.deepEqual(editor.callsOf("deletePreset"), []);
    });
});

test("deleting the current preset refreshes to the native fallback name; promptDelete asks first", async () => {
    await withEditor((editor) => { editor.presets.current = "Lush"; }, async (editor, page) => {
        const questions = [];
        page.on("dialog", (dialog) => {
            questions.push(dialog.message());
            return questions.length === 1 ? dialog.dismiss() : dialog.accept();
        });

        const result = await page.evaluate(async () => {
            const { PresetManager } = await import("/modules/preset-manager.js");
            const { getNativeFunction } = await import("/js/juce/index.js");
            const manager = new PresetManager({ getNativeFunction });
            await manager.initialize();

            manager.promptDelete();
            const afterDismiss = manager.getPresetList();
            manager.promptDelete();
            while (manager.getPresetList().length === afterDismiss.length)
                await new Promise((resolve) => setTimeout(resolve, 10));
            return { afterDismiss, list: manager.getPresetList(), current: manager.getCurrentPreset() };
        });

        assert.deepEqual(questions, ['Delete preset "Lush"?', 'Delete preset "Lush"?']);
        assert.deepEqual(result, { afterDismiss: ["Default", "Lush", "Warm"], list: ["Default", "Warm"], current: "Default" });
        assert.deepEqual(editor.callsOf("deletePreset"), [["Lush"]]);
    });
});

test("createPresetBar builds its own bar around a manager, or reports a missing container", async () => {
    await withEditor(() => {}, async (editor, page) => {
        const built = await page.evaluate(async () => {
            const { createPresetBar } = await import("/modules/preset-manager.js");
            const { getNativeFunction } = await import("/js/juce/index.js");
            const host = document.createElement("div");
            host.id = "otherBar";
            host.textContent = "old content";
            document.body.appendChild(host);

            const missing = createPresetBar("nowhere", { getNativeFunction });
            let listed = null;
            const manager = createPresetBar("otherBar", { getNativeFunction, onPresetListUpdated: (list) => { listed = list; } });
            while (!manager.isInitialized)
                await new Promise((resolve) => setTimeout(resolve, 10));

            const bar = host.firstElementChild;
            return {
                missing,
                hostChildren: host.children.length,
                barClass: bar.className,
                barStyle: bar.getAttribute("style"),
                parts: [...bar.children].map((e) => [e.tagName, e.className, e.textContent, e.title]),
                listed,
                globals: window.TolvanePresetManager === manager.constructor && typeof window.createPresetBar,
            };
        });

        assert.deepEqual(built, {
            missing: null,
            hostChildren: 1,
            barClass: "preset-bar",
            barStyle: "display: flex; align-items: center; gap: 8px;",
            parts: [
                ["BUTTON", "preset-prev", "<", "Previous preset"],
                ["SPAN", "preset-name", "Default", ""],
                ["BUTTON", "preset-next", ">", "Next preset"],
                ["BUTTON", "preset-load", "Load", "Load preset from file"],
                ["BUTTON", "preset-save", "Save", "Save preset"],
            ],
            listed: ["Default", "Lush", "Warm"],
            globals: "function",
        });
        assert.ok(editor.consoleMessages.some(({ type, text }) =>
            type === "error" && text === "[PresetManager] Container not found: nowhere"));

        // Its next button steps through the native functions like the page's own bar.
        await clickAndSettle(editor, "#otherBar .preset-next");
        assert.equal(await page.evaluate(() => document.querySelector("#otherBar .preset-name").textContent), "Lush");
    });
});
