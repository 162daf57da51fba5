// Interop checker for the page library: it imports this file before anything else, so the file
// must exist beside it for the framework's web view integration to load.

if (typeof window.__JUCE__ === "undefined") {
    console.warn("JUCE native interop not available - running in standalone browser mode");
}
