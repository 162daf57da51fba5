// The page's controls against the editor's relays: what they draw from the values the relays send,
// and what they send back for drags, wheel turns, slider moves, choices and clicks.
import { test, before, after, beforeEach, afterEach } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser } from "./helpers/browser.mjs";
import { FakeEditor, sliderParameters } from "./helpers/fakeEditor.mjs";

// Each knob's ring circumference and arc length (three quarters of the ring).
const knobs = {
    wobble_rate: [138.23, 103.67],
    wobble_depth: [138.23, 103.67],
    blend: [169.65, 127.24],
    unison_detune: [138.23, 103.67],
    unison_spread: [138.23, 103.67],
    mix: [169.65, 127.24],
    delay: [113.1, 84.82],
    feedback: [113.1, 84.82],
    random_amt: [138.23, 103.67],
};

let browser;
let editor;
let page;

before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

beforeEach(async () => {
    editor = await FakeEditor.open(browser);
    page = editor.page;
});

afterEach(async () => { await editor?.close(); });

// The values the page sent for a parameter, rounded past the float noise of snapping.
const sent = (id) => editor.valuesSentFor(id).map((value) => Number(value.toFixed(6)));

const text = (selector) => page.evaluate((s) => document.querySelector(s).textContent, selector);

const litLengths = () => page.evaluate((rows) => Object.fromEntries(Object.entries(rows).map(([id, [circumference]]) =>
    [id, circumference - parseFloat(document.getElementById(`${id}_vine`).style.strokeDashoffset)])), knobs);

async function knobCentre(id) {
    const box = await page.locator(`#${id}_knob .knob-visual`).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test("every knob lights a quarter of its ring at its minimum and the whole ring at its maximum", async () => {
    for (const [edge, share] of [["start", 0.25], ["end", 1]]) {
        for (const id of Object.keys(knobs))
            await editor.automate(id, sliderParameters[id][edge]);
        await editor.arcsAtRest();

        const lit = await litLengths();
        for (const [id, [circumference]] of Object.entries(knobs))
            assert.ok(Math.abs(lit[id] - share * circumference) < 0.05, `${id} at its ${edge}: ${lit[id]}`);
    }
});

test("a read-out jumps to a new value at once while its arc glides there", async () => {
    await editor.automate("mix", 100);
    const justAfter = await page.evaluate(() => ({
        readout: document.querySelector("#mix_value").textContent,
        offset: parseFloat(document.querySelector("#mix_vine").style.strokeDashoffset),
    }));
    assert.equal(justAfter.readout, "100%");
    assert.ok(justAfter.offset > 20, `arc already at ${justAfter.offset}`);

    await editor.arcsAtRest();
    assert.ok(Math.abs((await litLengths()).mix - 169.65) < 0.05);
});

test("200 px of drag span a knob's range, measured from where the drag began", async () => {
    await editor.automate("wobble_depth", 0);
    const { x, y } = await knobCentre("wobble_depth");

    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 80, y - 200, { steps: 4 });
    await page.mouse.move(x + 80, y - 260);
    await page.mouse.move(x + 80, y - 100);
    await page.mouse.up();
    await editor.settled();

    assert.deepEqual(sent("wobble_depth"), [25, 50, 75, 100, 100, 50]);
    assert.deepEqual(editor.gestures, [
        { id: "wobble_depth", eventType: "sliderDragStarted" },
        { id: "wobble_depth", eventType: "sliderDragEnded" },
    ]);
    assert.equal(await text("#wobble_depth_value"), "50 ct");

    // A release with no drag under way sends nothing.
    await page.mouse.up();
    await page.mouse.move(x, y - 300);
    await editor.settled();
    assert.equal(editor.gestures.length, 2);
    assert.equal(editor.valuesSentFor("wobble_depth").length, 6);
});

test("dragging the rate up from its minimum first changes it after 5 px", async () => {
    await editor.automate("wobble_rate", 0.1);
    const { x, y } = await knobCentre("wobble_rate");

    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 5, { steps: 5 });
    await page.mouse.up();
    await editor.settled();

    assert.deepEqual(sent("wobble_rate"), [0.1, 0.1, 0.1, 0.1, 0.11]);
});

test("each wheel event steps a knob by 0.02 of its travel; up raises, down and zero lower", async () => {
    await editor.automate("wobble_depth", 50);
    await editor.automate("wobble_rate", 0.1);
    const depth = await knobCentre("wobble_depth");

    await page.mouse.move(depth.x, depth.y);
    await page.mouse.wheel(0, -500);
    await page.mouse.wheel(0, 3);
    await page.mouse.wheel(0, 3);
    const zeroDelta = await page.evaluate(() => {
        const event = new WheelEvent("wheel", { deltaY: 0, cancelable: true, bubbles: true });
        document.querySelector("#wobble_depth_value").dispatchEvent(event);
        return event.defaultPrevented;
    });

    const rate = await knobCentre("wobble_rate");
    await page.mouse.move(rate.x, rate.y);
    await page.mouse.wheel(0, -1);
    await editor.settled();

    assert.equal(zeroDelta, true);
    assert.deepEqual(sent("wobble_depth"), [52, 50, 48, 46]);
    assert.deepEqual(sent("wobble_rate"), [0.1]);
    assert.equal(editor.sliders.wobble_rate.value, 0.1);
    assert.deepEqual(editor.gestures, []);
});

test("read-outs format each knob's plain value", async () => {
    const cases = [
        ["blend", 0.5, "50%"],
        ["blend", 0.07, "7%"],
        ["wobble_rate", 2, "2.0 Hz"],
        ["wobble_rate", 0.25, "0.3 Hz"],
        ["wobble_depth", 24.5, "25 ct"],
        ["unison_detune", 15.4, "15 ct"],
        ["unison_spread", 75, "75%"],
        ["mix", 99.5, "100%"],
        ["feedback", 0, "0%"],
        ["random_amt", 15, "15%"],
        ["delay", 12.6, "13 ms"],
    ];

    for (const [id, value, expected] of cases) {
        await editor.automate(id, value);
        assert.equal(await text(`#${id}_value`), expected, `${id} at ${value}`);
    }
});

test("with sync on the rate shows the nearest note division of its position", async () => {
    await editor.automate("wobble_sync", true);
    assert.equal(await text("#wobble_rate_value"), "1/4");
    assert.ok(await page.evaluate(() => document.querySelector("#wobble_sync").classList.contains("active")));

    for (const [rate, expected] of [[0.1, "4 bars"], [10, "1/32"], [0.991, "1/2"]]) {
        await editor.automate("wobble_rate", rate);
        assert.equal(await text("#wobble_rate_value"), expected, `rate ${rate}`);
    }

    // On a linear 0..1 range the position is the value itself: 0.05 lies halfway between the
    // first two rows, and the earlier one wins.
    await editor.sendSliderProperties("wobble_rate", { start: 0, end: 1, skew: 1, interval: 0 });
    await editor.automate("wobble_rate", 0.05);
    assert.equal(await text("#wobble_rate_value"), "4 bars");

    await editor.automate("wobble_sync", false);
    assert.equal(await text("#wobble_rate_value"), "0.1 Hz");
});

test("the engine panels fade with the blend", async () => {
    for (const [blend, wobble, unison] of [[0, 1, 0.35], [0.5, 0.675, 0.675], [1, 0.35, 1]]) {
        await editor.automate("blend", blend);
        const opacities = await page.evaluate(() =>
            ["wobble_panel", "unison_panel"].map((id) => Number(document.getElementById(id).style.opacity)));
        assert.ok(Math.abs(opacities[0] - wobble) < 1e-9 && Math.abs(opacities[1] - unison) < 1e-9,
                  `blend ${blend}: ${opacities}`);
    }
});

test("the Random knob shows only for the Random distribution and keeps its value", async () => {
    const shown = () => page.evaluate(() => document.querySelector("#random_amt_container").classList.contains("visible"));
    assert.equal(await shown(), false);

    await page.selectOption("#unison_dist", { value: "2" });
    await editor.settled();
    assert.equal(await shown(), true);
    assert.deepEqual(editor.valuesSentFor("unison_dist"), [1]);

    await page.selectOption("#unison_dist", { value: "1" });
    await editor.settled();
    assert.equal(await shown(), false);
    assert.deepEqual(editor.valuesSentFor("random_amt"), []);
    assert.equal(editor.sliders.random_amt.value, 15);
});

test("mono safe greys the width slider at 0% until it goes off, then the width shows", async () => {
    const slider = () => page.evaluate(() => ({
        disabled: document.querySelector("#width").parentElement.classList.contains("disabled"),
        input: document.querySelector("#width").value,
        readout: document.querySelector("#width_value").textContent,
    }));

    assert.deepEqual(await slider(), { disabled: true, input: "0", readout: "0%" });

    // Automation of the width leaves the greyed display alone, and the slider takes no clicks.
    await editor.automate("width", 150);
    const box = await page.locator("#width").boundingBox();
    await page.mouse.click(box.x + box.width * 0.9, box.y + box.height / 2);
    await editor.settled();
    assert.deepEqual(await slider(), { disabled: true, input: "0", readout: "0%" });
    assert.deepEqual(editor.valuesSentFor("width"), []);

    await page.click("#mono_safe");
    await editor.settled();
    assert.deepEqual(await slider(), { disabled: false, input: "150", readout: "150%" });
    assert.equal(editor.sliders.width.value, 150);

    await page.locator("#width").fill("37");
    await editor.settled();
    assert.deepEqual(sent("width"), [37]);
    assert.deepEqual(editor.gestures, []);
    assert.equal((await slider()).readout, "37%");
});

test("while mono safe is on the keyboard neither reaches nor moves the width slider", async () => {
    // The elements Tab visits from the top of the page, once round.
    const tabStops = async () => {
        await page.evaluate(() => document.activeElement?.blur());
        const stops = [];
        for (let presses = 0; presses < 50; ++presses) {
            await page.keyboard.press("Tab");
            const stop = await page.evaluate(() => {
                const element = document.activeElement;
                return element === document.body ? "body" : element.id || element.outerHTML.slice(0, 80);
            });
            if (stops.includes(stop))
                break;
            stops.push(stop);
        }
        return stops;
    };

    assert.ok(!(await tabStops()).includes("width"));

    await editor.automate("mono_safe", false);
    await editor.settled();
    assert.ok((await tabStops()).includes("width"));

    await page.focus("#width");
    await page.keyboard.press("ArrowRight");
    await editor.settled();
    assert.deepEqual(sent("width"), [101]);

    // The slider keeps the focus when mono safe comes on, but no longer answers the keys.
    await editor.automate("mono_safe", true);
    await editor.settled();
    for (const key of ["ArrowRight", "ArrowUp", "End", "Home"])
        await page.keyboard.press(key);
    await editor.settled();
    assert.deepEqual(sent("width"), [101]);

    await editor.automate("mono_safe", false);
    await editor.settled();
    await page.focus("#width");
    await page.keyboard.press("ArrowLeft");
    await editor.settled();
    assert.deepEqual(sent("width"), [101, 100]);
});

test("selects and toggles show what the relay answers, not what was clicked", async () => {
    await page.selectOption("#wobble_era", { value: "2" });
    await page.selectOption("#unison_voices", { value: "4" });
    await editor.settled();
    assert.deepEqual([editor.combos.wobble_era.value, editor.combos.unison_voices.value], [2, 4]);
    assert.deepEqual(editor.valuesSentFor("unison_voices"), [1]);

    // The host changes a choice: the select follows.
    await editor.automate("wobble_shape", 2);
    assert.equal(await page.evaluate(() => document.querySelector("#wobble_shape").value), "2");

    const active = () => page.evaluate(() => document.querySelector("#wobble_sync").classList.contains("active"));

    // A relay that does not take the click leaves the switch as it was.
    editor.frozen.add("wobble_sync");
    await page.click("#wobble_sync");
    await editor.settled();
    assert.deepEqual(editor.valuesSentFor("wobble_sync"), [true]);
    assert.equal(await active(), false);

    // Two quick clicks end where they began once the relay's last answer is in.
    editor.frozen.clear();
    await page.evaluate(() => {
        const toggle = document.querySelector("#mono_safe");
        toggle.click();
        toggle.click();
    });
    await editor.settled();
    assert.deepEqual(editor.valuesSentFor("mono_safe"), [false, true]);
    assert.equal(editor.toggles.mono_safe, true);
    assert.equal(await page.evaluate(() => document.querySelector("#mono_safe").classList.contains("active")), true);
});
