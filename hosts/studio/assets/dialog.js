// Draws one property page from its dialog template as the page logic reports
// it: every control at its own rectangle, in dialog units converted with the
// metrics of the template's font, as the platform lays dialogs out. The page
// logic owns every state: a control shows what the last answer said, and a
// user action only asks for the next answer.
"use strict";

const ZkDialog = (() => {
  // The platform's dialog fonts are not on this machine; these have close
  // metrics, and whichever is found is measured, so that labels fit.
  const FONT_STACK = "Tahoma, 'MS Sans Serif', 'Liberation Sans', Arimo, 'DejaVu Sans', sans-serif";
  const SCREEN_DPI = 96;

  // Base units of a font: the average width of the 52 Latin letters (rounded
  // as the platform rounds) and the line height, in pixels.
  function baseUnits(pixelHeight) {
    const canvas = document.createElement("canvas");
    const context = canvas.getContext("2d");
    context.font = `${pixelHeight}px ${FONT_STACK}`;
    const letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const metrics = context.measureText(letters);
    const cx = Math.floor((metrics.width + 26) / 52);
    const cy = Math.ceil(metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent);
    return { cx: Math.max(cx, 1), cy: Math.max(cy, 1) };
  }

  // Pixels of a template font: points at the screen's resolution, scaled.
  function fontPixels(font, zoom) {
    const points = font && font.points ? font.points : 8;
    return Math.round((points * SCREEN_DPI * zoom) / 72);
  }

  function mulDiv(a, b, c) {
    return Math.round((a * b) / c);
  }

  // Label text with its mnemonic: "&Left" underlines the L, "&&" is one "&".
  function mnemonicText(element, text) {
    element.textContent = "";
    let i = 0;
    let plain = "";
    while (i < text.length) {
      const c = text[i];
      if (c === "&" && i + 1 < text.length) {
        if (text[i + 1] === "&") {
          plain += "&";
          i += 2;
          continue;
        }
        if (plain) element.append(plain);
        plain = "";
        const u = document.createElement("u");
        u.textContent = text[i + 1];
        element.append(u);
        i += 2;
        continue;
      }
      plain += c;
      i += 1;
    }
    if (plain) element.append(plain);
  }

  const KIND_ALIASES = {
    check: "checkbox", checkbox: "checkbox", autocheckbox: "checkbox",
    radio: "radio", radiobutton: "radio", autoradiobutton: "radio",
    button: "button", pushbutton: "button", defpushbutton: "button", defaultpushbutton: "button",
    edit: "edit",
    updown: "updown", "up-down": "updown", spin: "updown",
    slider: "slider", trackbar: "slider",
    group: "group", groupbox: "group",
    static: "static", text: "static", label: "static", ltext: "static", ctext: "static", rtext: "static",
    swatch: "swatch", frame: "swatch", icon: "icon", link: "link",
  };

  function kindOf(control) {
    const kind = String(control.kind || "static").toLowerCase().replace(/[\s_-]/g, "");
    return KIND_ALIASES[kind] || kind;
  }

  // Style bits of the platform that say how a control is drawn.
  const SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_TYPEMASK = 0x1f, SS_NOTIFY = 0x100;
  const UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8;

  function attachment(control) {
    const style = control.style || 0;
    if (style & UDS_ALIGNRIGHT) return "right";
    if (style & UDS_ALIGNLEFT) return "left";
    return "";
  }

  // Builds the page's element. `send(action)` hands a user action to the page
  // logic; the answer comes back through update().
  class Page {
    // `pending(id)`: whether actions on that control are still on their way,
    // in which case an edit keeps what the user typed since.
    constructor(state, send, zoom, pending) {
      this.send = send;
      this.pending = pending || (() => false);
      this.zoom = zoom;
      this.elements = new Map();
      this.root = document.createElement("div");
      this.root.className = "dialog";
      this.root.tabIndex = -1;
      this.layout(state);
      this.update(state);
      // The pointer's control is looked up by position, so that a disabled
      // control (which gets no events of its own) is found as well; the page
      // logic decides who takes the pointer.
      this.root.addEventListener("pointermove", (event) => this.pointerAt(event));
      this.root.addEventListener("pointerleave", () => {
        this.hovered = undefined;
      });
      // A press on a control that answers the mouse itself (the About link)
      // is released wherever the pointer is then.
      this.pressed = false;
      this.onRelease = (event) => {
        if (!this.pressed || event.button !== 0) return;
        this.pressed = false;
        this.send({ action: "release", id: this.controlAt(event) });
      };
      document.addEventListener("pointerup", this.onRelease);
    }

    // The page is no longer shown.
    dispose() {
      document.removeEventListener("pointerup", this.onRelease);
      this.root.remove();
    }

    controlAt(event) {
      const under = document.elementFromPoint(event.clientX, event.clientY);
      if (!under || !this.root.contains(under)) return 0;
      const target = under.closest("[data-control]");
      // The pointer over the page itself (no control) is control 0.
      return target ? Number(target.dataset.control) : 0;
    }

    pointerAt(event) {
      const id = this.controlAt(event);
      if (id !== this.hovered) {
        this.hovered = id;
        this.send({ action: "hover", id });
      }
    }

    layout(state) {
      const dialog = state.dialog || {};
      const pixels = fontPixels(dialog.font, this.zoom);
      const units = baseUnits(pixels);
      this.units = units;
      this.toX = (du) => mulDiv(du, units.cx, 4);
      this.toY = (du) => mulDiv(du, units.cy, 8);
      this.root.style.font = `${pixels}px ${FONT_STACK}`;
      this.root.style.width = `${this.toX(dialog.width || 0)}px`;
      this.root.style.height = `${this.toY(dialog.height || 0)}px`;
      for (const control of state.controls) this.root.append(this.build(control));
      this.attachUpDowns();
    }

    // An up-down that aligns itself with its buddy takes the buddy's height
    // and sits on its right (or left) edge, and the buddy gives up that room,
    // overlapping the up-down by its 2-pixel border, as the platform lays them out.
    attachUpDowns() {
      for (const { element, kind, control } of this.elements.values()) {
        const attach = attachment(control);
        if (kind !== "updown" || !attach || control.buddy === undefined) continue;
        const buddy = this.elements.get(`id:${control.buddy}`);
        if (!buddy) continue;
        const b = buddy.element.style;
        const left = parseInt(b.left, 10), top = parseInt(b.top, 10);
        const width = parseInt(b.width, 10), height = parseInt(b.height, 10);
        const own = parseInt(element.style.width, 10);
        const narrowed = Math.max(width - own + 2, 0);
        b.width = `${narrowed}px`;
        if (attach === "left") b.left = `${left + own - 2}px`;
        element.style.left = `${attach === "left" ? left : left + narrowed - 2}px`;
        element.style.top = `${top}px`;
        element.style.height = `${height}px`;
      }
    }

    place(element, control) {
      const [x, y, w, h] = control.rect || [0, 0, 0, 0];
      element.style.left = `${this.toX(x)}px`;
      element.style.top = `${this.toY(y)}px`;
      element.style.width = `${this.toX(x + w) - this.toX(x)}px`;
      element.style.height = `${this.toY(y + h) - this.toY(y)}px`;
    }

    build(control) {
      const plain = kindOf(control);
      const kind = plain === "static" && (control.style & SS_NOTIFY) ? "link" : plain;
      const builder = this[`build_${kind}`] || this.build_static;
      const element = builder.call(this, control);
      element.classList.add("control", `kind-${kind}`);
      if (control.id !== undefined && control.id !== 65535 && control.id !== -1) {
        element.dataset.control = control.id;
        element.id = `control-${control.id}`;
      }
      this.place(element, control);
      this.elements.set(this.keyOf(control), { element, kind, control });
      return element;
    }

    // Controls without an id of their own (65535) are told apart by position.
    keyOf(control) {
      return control.id !== 65535 && control.id !== -1 && control.id !== undefined
        ? `id:${control.id}`
        : `at:${(control.rect || []).join(",")}:${control.text || ""}`;
    }

    // A group box's text sits at the top of its rectangle, and the etched
    // frame runs through the middle of that line.
    build_group(control) {
      const box = document.createElement("div");
      const frame = document.createElement("div");
      frame.className = "frame-line";
      const legend = document.createElement("span");
      legend.className = "legend";
      box.append(frame, legend);
      box.label = legend;
      return box;
    }

    build_static(control) {
      const text = document.createElement("div");
      text.label = text;
      if (control.id === 113) text.classList.add("help-line");
      const type = (control.style || 0) & SS_TYPEMASK;
      if (type === SS_CENTER) text.classList.add("centre");
      if (type === SS_RIGHT) text.classList.add("right");
      return text;
    }

    // A text that answers the mouse: the button goes down on it here, and up
    // wherever the pointer is then.
    build_link(control) {
      const link = this.build_static(control);
      link.addEventListener("pointerdown", (event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        this.pressed = true;
        this.send({ action: "press", id: control.id });
      });
      return link;
    }

    // An icon is drawn at its own size in pixels, centred in its rectangle.
    build_icon(control) {
      const box = document.createElement("div");
      if (ZkDialog.iconSource) {
        const picture = document.createElement("img");
        picture.src = ZkDialog.iconSource(control.icon);
        picture.alt = "";
        picture.style.width = picture.style.height = `${Math.round(32 * this.zoom)}px`;
        box.append(picture);
      }
      return box;
    }

    build_swatch(control) {
      return document.createElement("div");
    }

    build_checkbox(control) {
      return this.buildToggle(control, "checkbox");
    }

    build_radio(control) {
      return this.buildToggle(control, "radio");
    }

    // A check box or radio button shows the state the page logic answered:
    // the browser's own toggling is undone, and the click goes to the page.
    buildToggle(control, type) {
      const label = document.createElement("label");
      const input = document.createElement("input");
      input.type = type;
      input.tabIndex = 0;
      const text = document.createElement("span");
      label.append(input, text);
      label.label = text;
      label.input = input;
      label.addEventListener("click", (event) => {
        event.preventDefault();
        if (!input.disabled) this.send({ action: "click", id: control.id });
      });
      input.addEventListener("keydown", (event) => {
        if (event.key === " ") {
          event.preventDefault();
          if (!input.disabled) this.send({ action: "click", id: control.id });
        }
      });
      return label;
    }

    build_button(control) {
      const button = document.createElement("button");
      button.type = "button";
      button.label = button;
      button.input = button;
      button.addEventListener("click", () => this.send({ action: "click", id: control.id }));
      return button;
    }

    build_edit(control) {
      const input = document.createElement("input");
      input.type = "text";
      input.spellcheck = false;
      input.autocomplete = "off";
      if (control.digits) input.inputMode = "numeric";
      input.input = input;
      input.addEventListener("beforeinput", (event) => {
        // A digits-only edit takes no other characters, as the platform's does.
        if (control.digits && event.data && /[^0-9]/.test(event.data)) event.preventDefault();
      });
      input.addEventListener("input", () => {
        this.send({ action: "type", id: control.id, text: input.value });
      });
      input.addEventListener("keydown", (event) => {
        // The arrow keys in an edit move the up-down attached to it.
        const buddy = this.buddyOf(control.id);
        if (buddy === undefined) return;
        if (event.key === "ArrowUp" || event.key === "ArrowDown") {
          event.preventDefault();
          this.send({ action: "spin", id: buddy, direction: event.key === "ArrowUp" ? "up" : "down" });
        }
      });
      return input;
    }

    buddyOf(editId) {
      for (const { control, kind } of this.elements.values())
        if (kind === "updown" && control.buddy === editId) return control.id;
      return undefined;
    }

    build_updown(control) {
      const box = document.createElement("div");
      for (const direction of ["up", "down"]) {
        const arrow = document.createElement("button");
        arrow.type = "button";
        arrow.tabIndex = -1;
        arrow.className = `arrow ${direction}`;
        arrow.setAttribute("aria-label", direction);
        arrow.addEventListener("click", () => this.send({ action: "spin", id: control.id, direction }));
        box.append(arrow);
      }
      box.inputs = [...box.querySelectorAll("button")];
      return box;
    }

    build_slider(control) {
      const input = document.createElement("input");
      input.type = "range";
      input.input = input;
      input.addEventListener("input", () => {
        this.send({ action: "slide", id: control.id, pos: Number(input.value) });
      });
      input.addEventListener("change", () => {
        // The position the page answered, in case the answer clamped it.
        this.refresh();
      });
      return input;
    }

    // Takes the page logic's answer.
    update(state) {
      this.state = state;
      for (const control of state.controls) {
        const entry = this.elements.get(this.keyOf(control));
        if (!entry) continue;
        entry.control = control;
        this.show(entry);
      }
    }

    refresh() {
      if (this.state) this.update(this.state);
    }

    show({ element, kind, control }) {
      const enabled = control.enabled !== false;
      element.classList.toggle("disabled", !enabled);
      element.hidden = control.visible === false;
      // The text colour the page answered when a text was painted (the help
      // line's, the link's).
      // What the page answered when a static was painted: its text colour (the
      // help line's, the link's) and the brush its background is filled with
      // (a colour swatch's).
      const paint = control.paint || {};
      const isStatic = kind === "static" || kind === "link" || kind === "swatch";
      element.style.color = isStatic ? paint.text_color || "" : "";
      element.style.background = isStatic ? paint.brush || "" : "";
      element.classList.toggle("sunken", !!control.sunken);
      if (element.label && control.text !== undefined) mnemonicText(element.label, control.text);
      if (element.input) element.input.disabled = !enabled;
      if (element.inputs) for (const input of element.inputs) input.disabled = !enabled;
      switch (kind) {
        case "checkbox":
        case "radio":
          element.input.checked = !!control.checked;
          break;
        case "edit":
          if (!this.pending(control.id) && element.value !== control.text)
            element.value = control.text ?? "";
          break;
        case "slider":
          element.min = control.min ?? 0;
          element.max = control.max ?? 100;
          // A thumb still being dragged stays under the pointer.
          if (!this.pending(control.id)) element.value = control.pos ?? 0;
          break;
        case "updown":
          element.dataset.pos = control.pos ?? "";
          break;
      }
    }
  }

  return { Page, mnemonicText, kindOf, iconSource: null };
})();
