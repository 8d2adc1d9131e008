// The modal dialogs the pages open: message boxes and the colour dialog. Each
// covers the studio until it is closed, as the platform's own do.
"use strict";

const ZkModal = (() => {
  let layer = null;

  function open(title, body, buttons) {
    if (!layer) layer = document.getElementById("modal-layer");
    return new Promise((resolve) => {
      const box = document.createElement("div");
      box.className = "modal";
      box.setAttribute("role", "dialog");
      box.setAttribute("aria-modal", "true");
      const bar = document.createElement("div");
      bar.className = "modal-title";
      bar.textContent = title;
      const row = document.createElement("div");
      row.className = "modal-buttons";
      const close = (value) => {
        layer.removeChild(box);
        if (!layer.childElementCount) layer.hidden = true;
        resolve(value);
      };
      for (const { text, value, primary } of buttons) {
        const button = document.createElement("button");
        button.type = "button";
        button.textContent = text;
        if (primary) button.classList.add("primary");
        button.addEventListener("click", () => close(typeof value === "function" ? value() : value));
        row.append(button);
      }
      box.addEventListener("keydown", (event) => {
        if (event.key === "Escape") {
          event.preventDefault();
          close(buttons.find((b) => b.cancel)?.value ?? null);
        }
      });
      box.append(bar, body, row);
      layer.hidden = false;
      layer.append(box);
      (row.querySelector(".primary") || row.querySelector("button")).focus();
    });
  }

  // A message box with an OK button: caption and text as the page gave them.
  function messageBox(caption, text) {
    const body = document.createElement("div");
    body.className = "modal-text";
    body.textContent = text;
    return open(caption, body, [{ text: "OK", value: true, primary: true, cancel: true }]);
  }

  // The 48 basic colours of the platform's colour dialog, row by row.
  const BASIC = [
    "ff8080", "ffff80", "80ff80", "00ff80", "80ffff", "0080ff", "ff80c0", "ff80ff",
    "ff0000", "ffff00", "80ff00", "00ff40", "00ffff", "0080c0", "8080c0", "ff00ff",
    "804040", "ff8040", "00ff00", "008080", "004080", "8080ff", "800040", "ff0080",
    "800000", "ff8000", "008000", "008040", "0000ff", "0000a0", "800080", "8000ff",
    "400000", "804000", "004000", "004040", "000080", "000040", "400040", "400080",
    "000000", "808000", "808040", "808080", "408080", "c0c0c0", "400040", "ffffff",
  ];

  // The colour dialog, opened in full: basic colours, the custom colours the
  // page keeps, and any colour by value. Answers {colour: "rrggbb"} or null
  // (cancelled).
  function colourDialog(initial, custom) {
    let chosen = (initial || "000000").toLowerCase();
    const customColours = (custom && custom.length ? custom : new Array(16).fill("000000")).slice(0, 16);
    const body = document.createElement("div");
    body.className = "colour-dialog";
    const preview = document.createElement("div");
    preview.className = "colour-preview";
    const value = document.createElement("input");
    value.type = "color";
    value.className = "colour-value";
    const hex = document.createElement("input");
    hex.type = "text";
    // Typed and shown as #RRGGBB (red first); 0xRRGGBB or the bare digits too.
    hex.maxLength = 8;
    hex.className = "colour-hex";
    hex.setAttribute("aria-label", "Colour (#RRGGBB)");
    const typedDigits = (text) => text.replace(/^(#|0x)/i, "");
    const choose = (colour) => {
      chosen = colour.toLowerCase();
      preview.style.background = `#${chosen}`;
      value.value = `#${chosen}`;
      if (typedDigits(hex.value).toLowerCase() !== chosen) hex.value = `#${chosen}`;
    };
    const grid = (title, colours) => {
      const section = document.createElement("div");
      const label = document.createElement("div");
      label.className = "colour-label";
      label.textContent = title;
      const cells = document.createElement("div");
      cells.className = "colour-grid";
      colours.forEach((colour) => {
        const cell = document.createElement("button");
        cell.type = "button";
        cell.className = "colour-cell";
        cell.style.background = `#${colour}`;
        cell.title = `#${colour}`;
        cell.dataset.colour = colour;
        cell.addEventListener("click", () => choose(cell.dataset.colour));
        cells.append(cell);
      });
      section.append(label, cells);
      return section;
    };
    const customGrid = grid("Custom colors:", customColours);
    value.addEventListener("input", () => choose(value.value.slice(1)));
    hex.addEventListener("input", () => {
      const digits = typedDigits(hex.value);
      if (/^[0-9a-fA-F]{6}$/.test(digits)) choose(digits);
    });
    const side = document.createElement("div");
    side.className = "colour-side";
    side.append(preview, value, hex);
    const grids = document.createElement("div");
    grids.append(grid("Basic colors:", BASIC), customGrid);
    body.append(grids, side);
    choose(chosen);
    return open("Color", body, [
      { text: "OK", value: () => ({ colour: chosen }), primary: true },
      { text: "Cancel", value: null, cancel: true },
    ]);
  }

  return { messageBox, colourDialog };
})();
