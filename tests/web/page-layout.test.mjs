// The editor's page as laid out in headless Chromium: its frame, the drawing behind the controls,
// and the look of its state classes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "./helpers/browser.mjs";
import { FakeEditor, rootUrl } from "./helpers/fakeEditor.mjs";

const artefactsDir = process.env.PENDRIFT_ARTEFACTS
    || fileURLToPath(new URL("../../build/test/artefacts/", import.meta.url));

let browser;
let editor;

before(async () => {
    browser = await launchBrowser();
    editor = await FakeEditor.open(browser);
});

after(async () => {
    await editor?.close();
    await browser?.close();
});

test("default page keeps its 600 by 480 frame and is kept as a screenshot", async () => {
    mkdirSync(artefactsDir, { recursive: true });
    await editor.page.screenshot({ path: path.join(artefactsDir, "page-default.png") });

    const frame = await editor.page.evaluate(() => {
        window.scrollTo(0, 200);
        document.querySelector(".container").scrollTop = 200;
        const body = getComputedStyle(document.body);
        return {
            width: document.documentElement.getBoundingClientRect().width,
            height: document.documentElement.getBoundingClientRect().height,
            scrolled: window.scrollY + document.querySelector(".container").scrollTop,
            overflow: body.overflow,
            userSelect: body.userSelect,
        };
    });
    assert.deepEqual(frame, { width: 600, height: 480, scrolled: 0, overflow: "hidden", userSelect: "none" });

    // A wheel turn away from the knobs scrolls nothing either.
    await editor.page.mouse.move(300, 470);
    await editor.page.mouse.wheel(0, 400);
    assert.equal(await editor.page.evaluate(() => window.scrollY), 0);
});

test("the drawing is 85% of the page high, cut 30 px past the right edge, and never takes the mouse", async () => {
    const overlay = await editor.page.evaluate(() => {
        const box = document.querySelector("#botanical-overlay img").getBoundingClientRect();
        const image = document.querySelector("#botanical-overlay img");
        return { height: box.height, right: box.right, width: box.width, aspect: image.naturalWidth / image.naturalHeight };
    });
    assert.equal(overlay.height, 408);
    assert.equal(overlay.right, 630);
    assert.ok(Math.abs(overlay.width / overlay.height - overlay.aspect) < 0.01);

    // Spread lies under the drawing: a click there must reach the knob, not the picture.
    const hit = await editor.page.evaluate(() => {
        const box = document.querySelector("#unison_spread_knob .knob-visual").getBoundingClientRect();
        const overlayBox = document.querySelector("#botanical-overlay").getBoundingClientRect();
        const x = box.left + box.width / 2;
        const y = box.top + box.height / 2;
        const underDrawing = x > overlayBox.left && y > overlayBox.top && y < overlayBox.bottom;
        return { underDrawing, target: document.elementFromPoint(x, y).closest(".knob")?.id };
    });
    assert.deepEqual(hit, { underDrawing: true, target: "unison_spread_knob" });

    const version = await editor.page.evaluate(() => {
        const label = document.querySelector(".version-label");
        return { text: label.textContent, pointerEvents: getComputedStyle(label).pointerEvents };
    });
    assert.deepEqual(version, { text: "v1.5.2", pointerEvents: "none" });
});

test("the hidden Random knob takes no room; shown, it opens a third row", async () => {
    const unisonHeight = () => editor.page.evaluate(() => document.querySelector("#unison_panel .engine-controls").getBoundingClientRect().height);
    const rowsWithout = await unisonHeight();

    await editor.page.evaluate(() => document.querySelector("#random_amt_container").classList.add("visible"));
    const knobHeight = await editor.page.evaluate(() => document.querySelector("#random_amt_container").getBoundingClientRect().height);
    assert.ok(knobHeight > 50);
    assert.equal(await unisonHeight(), rowsWithout + 10 + knobHeight);

    await editor.page.evaluate(() => document.querySelector("#random_amt_container").classList.remove("visible"));
    assert.equal(await unisonHeight(), rowsWithout);
});

test("toggle thumbs rest 2 px from either end of their track", async () => {
    const thumbLefts = () => editor.page.evaluate(() => ["wobble_sync", "mono_safe"].map((id) => {
        const thumb = document.querySelector(`#${id} .toggle-knob`);
        thumb.style.transition = "none";
        return getComputedStyle(thumb).left;
    }));

    await editor.page.evaluate(() => {
        document.querySelector("#wobble_sync").classList.remove("active");
        document.querySelector("#mono_safe").classList.remove("active");
    });
    assert.deepEqual(await thumbLefts(), ["2px", "2px"]);

    await editor.page.evaluate(() => {
        document.querySelector("#wobble_sync").classList.add("active");
        document.querySelector("#mono_safe").classList.add("active");
    });
    assert.deepEqual(await thumbLefts(), ["20px", "24px"]);
});

test("without the native integration the page keeps its markup and warns once", async () => {
    const context = await browser.newContext({ viewport: { width: 600, height: 480 } });
    const page = await context.newPage();
    const warnings = [];
    page.on("console", (message) => message.type() === "warning" && warnings.push(message.text()));

    // The same files, but no injected script: a plain browser opening the page.
    const plain = await FakeEditor.serverOnly(page);
    await page.goto(rootUrl);
    await page.waitForLoadState("networkidle");

    const markup = await page.evaluate(() => ({
        rate: document.querySelector("#wobble_rate_value").textContent,
        era: document.querySelector("#wobble_era").value,
        monoSafe: document.querySelector("#mono_safe").classList.contains("active"),
        blendOffset: document.querySelector("#blend_vine").style.strokeDashoffset,
    }));
    assert.deepEqual(markup, { rate: "2.0 Hz", era: "1", monoSafe: true, blendOffset: "84.82" });
    assert.deepEqual(warnings, ["JUCE native interop not available - running in standalone browser mode"]);
    assert.ok(plain.requested.includes("/js/juce/check_native_interop.js"));
    await context.close();
});
