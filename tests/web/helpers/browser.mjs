// Starts Debian's Chromium headless for page tests. Playwright's own browser download cannot be
// fetched here, and as root Chromium only starts without its sandbox.
import { chromium } from "playwright-core";

export const chromiumPath = process.env.PENDRIFT_CHROMIUM || "/usr/bin/chromium";

export async function launchBrowser() {
    return chromium.launch({
        executablePath: chromiumPath,
        headless: true,
        args: [
            "--no-sandbox",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
        ],
    });
}
