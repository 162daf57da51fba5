// Writes slug.svg: a hand-coloured naturalist's plate of a leaf-covered sea slug, seen from above,
// head up. A seeded generator places the leaf-like cerata, so the drawing is the same every run.
//
//     node slug-drawing.mjs > slug.svg
const width = 420;
const height = 1060;
const centreX = width / 2;
const headY = 150;
const tailY = 960;

// Small deterministic generator (mulberry32), so that the plate never changes between runs.
function makeRandom(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

const random = makeRandom(20241212);
const between = (low, high) => low + (high - low) * random();
const f = (n) => n.toFixed(1);

const ink = "#4a3826";

// Half the body's width at a height: a rounded head, widest behind it, tapering to the tail.
function bodyHalfWidth(y) {
    const t = (y - headY) / (tailY - headY);
    if (t <= 0 || t >= 1)
        return 0;
    const head = Math.sqrt(Math.min(1, t / 0.08));
    return 54 * head * Math.pow(1 - t, 0.75) * (1 + 0.25 * Math.sin(Math.PI * Math.min(1, t * 2.2)));
}

function bodyPath() {
    const right = [];
    const left = [];
    for (let y = headY; y <= tailY; y += 10) {
        right.push([centreX + bodyHalfWidth(y), y]);
        left.push([centreX - bodyHalfWidth(y), y]);
    }
    const points = [...right, ...left.reverse()];
    return "M " + points.map(([x, y]) => `${f(x)},${f(y)}`).join(" L ") + " Z";
}

// One ceras: a leaf from its base at the origin along +x, with its midrib and side veins.
function leaf(x, y, angle, length, breadth, colour, tip) {
    const L = length;
    const W = breadth / 2;
    const outline = `M 0,0 C ${f(L * 0.25)},${f(-W * 1.25)} ${f(L * 0.72)},${f(-W * 1.05)} ${f(L)},0 `
        + `C ${f(L * 0.72)},${f(W * 1.05)} ${f(L * 0.25)},${f(W * 1.25)} 0,0 Z`;

    const veins = [];
    for (let i = 1; i <= 4; ++i) {
        const along = L * (0.16 + i * 0.16);
        const reach = W * 0.75 * Math.sin(Math.PI * (along / L));
        veins.push(`M ${f(along)},0 L ${f(along + reach * 0.9)},${f(-reach)}`);
        veins.push(`M ${f(along - 4)},0 L ${f(along - 4 + reach * 0.9)},${f(reach)}`);
    }

    return `<g transform="translate(${f(x)},${f(y)}) rotate(${f(angle)})">`
        + `<path d="${outline}" fill="url(#${colour})" stroke="${ink}" stroke-width="1.7" stroke-linejoin="round"/>`
        + `<path d="M 0,0 Q ${f(L * 0.5)},${f(W * 0.12)} ${f(L * 0.93)},0" fill="none" stroke="${ink}" stroke-width="1.1" opacity="0.8"/>`
        + `<path d="${veins.join(" ")}" fill="none" stroke="${ink}" stroke-width="0.7" opacity="0.55"/>`
        + `<ellipse cx="${f(L * 0.9)}" cy="0" rx="${f(L * 0.09)}" ry="${f(W * 0.32)}" fill="${tip}" opacity="0.85"/>`
        + `</g>`;
}

// Cerata in clusters down both flanks, longest along the middle of the body; drawn from the tail
// forwards so that each cluster overlaps the one behind it, as on the animal.
function cerata() {
    const colours = ["leafOlive", "leafGreen", "leafSea"];
    const tips = ["#8e5a86", "#f2ecd2", "#a8667e"];
    const shapes = [];

    for (let y = tailY - 90; y >= headY + 90; y -= 30) {
        const t = (y - headY) / (tailY - headY);
        const size = 0.55 + 0.6 * Math.sin(Math.PI * Math.min(1, t * 1.15));
        const half = bodyHalfWidth(y);

        for (const side of [1, -1]) {
            const cluster = [
                { spread: between(42, 56), scale: 0.85 },
                { spread: between(16, 28), scale: 1.0 },
                { spread: between(-10, 0), scale: 0.85 },
            ];

            for (const { spread, scale } of cluster) {
                const angle = side === 1 ? spread : 180 - spread;
                const length = between(104, 128) * size * scale;
                const breadth = between(26, 34) * Math.sqrt(size * scale);
                const baseX = centreX + side * half * between(0.15, 0.55);
                shapes.push(leaf(baseX, y + between(-6, 6), angle, length, breadth,
                                 colours[Math.floor(random() * colours.length)],
                                 tips[Math.floor(random() * tips.length)]));
            }
        }
    }

    return shapes.join("\n");
}

// A curled sensory horn with a dark band and a pale tip.
function rhinophore(side) {
    const x0 = centreX + side * 14;
    const y0 = headY + 14;
    const tipX = centreX + side * 52;
    const tipY = headY - 100;
    const d = `M ${f(x0 - 6 * side)},${f(y0)} `
        + `C ${f(x0 - 8 * side)},${f(y0 - 60)} ${f(tipX - 22 * side)},${f(tipY + 30)} ${f(tipX)},${f(tipY)} `
        + `C ${f(tipX - 6 * side)},${f(tipY + 40)} ${f(x0 + 14 * side)},${f(y0 - 50)} ${f(x0 + 8 * side)},${f(y0)} Z`;
    const band = `M ${f(tipX - 24 * side)},${f(tipY + 38)} L ${f(tipX - 9 * side)},${f(tipY + 44)}`;
    return `<path d="${d}" fill="url(#horn)" stroke="${ink}" stroke-width="1.6" stroke-linejoin="round"/>`
        + `<path d="${band}" stroke="#3b2c3a" stroke-width="9" stroke-linecap="round" opacity="0.75"/>`
        + `<circle cx="${f(tipX - 1 * side)}" cy="${f(tipY + 4)}" r="3" fill="#f4efd8"/>`;
}

// Fine pen hatching down the back, denser towards the flanks.
function hatching() {
    const lines = [];
    for (let y = headY + 40; y < tailY - 40; y += 7) {
        const half = bodyHalfWidth(y) * 0.55;
        const jitter = between(-1.5, 1.5);
        lines.push(`M ${f(centreX - half)},${f(y + jitter)} Q ${f(centreX)},${f(y + 5 + jitter)} ${f(centreX + half)},${f(y + jitter)}`);
    }
    return `<path d="${lines.join(" ")}" fill="none" stroke="${ink}" stroke-width="0.6" opacity="0.45"/>`;
}

const gradient = (id, from, to) =>
    `<linearGradient id="${id}" x1="0" y1="0" x2="1" y2="0">`
    + `<stop offset="0" stop-color="${from}"/><stop offset="1" stop-color="${to}"/></linearGradient>`;

const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">
<defs>
${gradient("leafOlive", "#55703a", "#c4c870")}
${gradient("leafGreen", "#4f7a4e", "#a9c27a")}
${gradient("leafSea", "#4d6f62", "#b7c98c")}
<linearGradient id="bodyWash" x1="0" y1="0" x2="1" y2="0">
<stop offset="0" stop-color="#9fae73"/><stop offset="0.5" stop-color="#e2e2b4"/><stop offset="1" stop-color="#9fae73"/>
</linearGradient>
<linearGradient id="horn" x1="0" y1="1" x2="0" y2="0">
<stop offset="0" stop-color="#c9c07a"/><stop offset="1" stop-color="#e0d59a"/>
</linearGradient>
<filter id="bleed" filterUnits="userSpaceOnUse" x="0" y="0" width="${width}" height="${height}"><feGaussianBlur stdDeviation="7"/></filter>
</defs>
<!-- The colourist's wash bleeding past the pen lines gives the cut-out its soft edge. -->
<g id="wash" filter="url(#bleed)" opacity="0.35">
<path d="${bodyPath()}" fill="#8fa868" stroke="#8fa868" stroke-width="70" stroke-linejoin="round"/>
</g>
<use href="#cerata" filter="url(#bleed)" opacity="0.45"/>
<g id="horns">
${rhinophore(1)}
${rhinophore(-1)}
</g>
<path id="body" d="${bodyPath()}" fill="url(#bodyWash)" stroke="${ink}" stroke-width="1.8"/>
<g id="cerata">
${cerata()}
</g>
<path id="dorsal-line" d="M ${centreX},${headY + 70} L ${centreX},${tailY - 60}" stroke="#6b7d44" stroke-width="5" opacity="0.5"/>
${hatching()}
<g id="head">
<ellipse cx="${centreX}" cy="${headY + 26}" rx="34" ry="30" fill="url(#bodyWash)" stroke="${ink}" stroke-width="1.8"/>
<circle cx="${centreX - 11}" cy="${headY + 18}" r="3.2" fill="#1f1712"/>
<circle cx="${centreX + 11}" cy="${headY + 18}" r="3.2" fill="#1f1712"/>
</g>
</svg>
`;

process.stdout.write(svg);
