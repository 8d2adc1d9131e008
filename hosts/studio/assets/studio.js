// The studio page: one property frame per filter of the chain (its pages as
// tabs, OK, Cancel and Apply), the live preview, and the render, save and
// export buttons. User actions go to the page logic one at a time, in the
// order they happened, so that an answer never overtakes the one before it.
"use strict";

(() => {
  const token = new URLSearchParams(location.search).get("token") || "";
  const withToken = (path) => `${path}${path.includes("?") ? "&" : "?"}token=${encodeURIComponent(token)}`;
  // The pages' scale: the platform's at 125 %, smaller where the window has
  // no room for the largest frame.
  const ZOOM = 1.25;
  const SMALLEST_ZOOM = 0.6;
  // Of the window's width, the most the property frame takes.
  const FRAME_SHARE = 0.6;
  let zoom = ZOOM;
  // The module's icon is the only one the pages show.
  ZkDialog.iconSource = () => withToken("icon.ico");

  async function request(method, name, body) {
    const response = await fetch(withToken(`api/${name}`), {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      cache: "no-store",
    });
    const text = await response.text();
    let json = {};
    try {
      json = text ? JSON.parse(text) : {};
    } catch (error) {
      json = { error: text };
    }
    if (!response.ok) throw new Error(json.error || `${response.status} ${response.statusText}`);
    return json;
  }

  // The actions still to send, oldest first. A slide or a pointer move that
  // is still waiting is replaced by a newer one of the same control.
  const queue = [];
  let sending = false;

  function enqueue(item) {
    const last = queue[queue.length - 1];
    if (last && last.filter === item.filter && last.action === item.action &&
        (item.action === "hover" || (item.action === "slide" && last.id === item.id))) {
      queue[queue.length - 1] = item;
    } else {
      queue.push(item);
    }
    if (!sending) drain();
  }

  function pendingFor(filter, id) {
    return queue.some((item) => item.filter === filter && item.id === id) ||
      (inFlight && inFlight.filter === filter && inFlight.id === id);
  }

  let inFlight = null;
  async function drain() {
    sending = true;
    while (queue.length) {
      const action = (inFlight = queue.shift());
      try {
        const answer = await request("POST", "action", action);
        // Answered: from here on the page's word counts for this control.
        inFlight = null;
        await frames[action.filter].answer(answer, action);
      } catch (error) {
        showStatus(String(error.message || error), true);
      }
      inFlight = null;
    }
    sending = false;
    document.body.dataset.idle = "true";
  }

  function send(filter, action) {
    document.body.dataset.idle = "false";
    enqueue({ filter, ...action });
  }

  // The line beside the buttons; an error reads in red.
  function showStatus(text, isError = false) {
    const status = document.getElementById("status");
    status.textContent = text;
    status.title = text;
    status.classList.toggle("is-error", isError);
  }

  // The page shown, as the dialog renderer takes it.
  function pageModel(state) {
    const [width, height] = state.page.size;
    return {
      dialog: { width, height, font: { face: state.page.font, points: state.page.point_size } },
      controls: state.controls,
    };
  }

  // One filter's property frame.
  class Frame {
    constructor(index, state) {
      this.index = index;
      this.root = document.createElement("section");
      this.root.className = "frame";
      this.root.dataset.filter = index;
      this.title = document.createElement("div");
      this.title.className = "frame-title";
      this.tabs = document.createElement("div");
      this.tabs.className = "page-tabs";
      this.tabs.setAttribute("role", "tablist");
      this.body = document.createElement("div");
      this.body.className = "page-body";
      this.buttons = document.createElement("div");
      this.buttons.className = "frame-buttons";
      this.closed = document.createElement("div");
      this.closed.className = "frame-closed";
      const reopen = document.createElement("button");
      reopen.type = "button";
      reopen.textContent = "Properties\u2026";
      reopen.addEventListener("click", () => send(this.index, { action: "open" }));
      this.closed.append(reopen);
      for (const [name, label] of [["ok", "OK"], ["cancel", "Cancel"], ["apply", "&Apply"], ["help", "Help"]]) {
        const button = document.createElement("button");
        button.type = "button";
        button.className = `frame-${name}`;
        ZkDialog.mnemonicText(button, label);
        button.addEventListener("click", () => send(this.index, { action: name }));
        this.buttons.append(button);
        this[name] = button;
      }
      this.root.append(this.title, this.tabs, this.body, this.buttons, this.closed);
      this.page = null;
      this.pageKey = "";
      this.show(state);
    }

    show(state) {
      this.state = state;
      this.title.textContent = `${state.title} Properties`;
      this.root.classList.toggle("is-closed", !state.open);
      if (!state.open) {
        this.page?.dispose();
        this.page = null;
        this.pageKey = "";
        this.body.textContent = "";
        this.tabs.textContent = "";
        return;
      }
      this.tabs.textContent = "";
      state.pages.forEach((page, i) => {
        const tab = document.createElement("button");
        tab.type = "button";
        tab.className = "page-tab";
        tab.setAttribute("role", "tab");
        tab.setAttribute("aria-selected", String(i === state.page.index));
        tab.textContent = page.title;
        tab.addEventListener("click", () => {
          if (i !== this.state.page.index) send(this.index, { action: "tab", page: i });
        });
        this.tabs.append(tab);
      });
      // A page is built once per activation and then only updated.
      const model = pageModel(state);
      const key = `${state.activation}:${state.page.index}`;
      if (key !== this.pageKey) {
        this.pageKey = key;
        this.page?.dispose();
        this.page = new ZkDialog.Page(model, (action) => send(this.index, action), zoom,
          (id) => pendingFor(this.index, id));
        // Room for the largest of the frame's pages, as the frame makes it:
        // worked out once per scale, in the units of the page shown first
        // (another page's font would give other pixels for the same units).
        if (this.room?.zoom !== zoom) {
          const sizes = state.pages.map((p) => p.size || [0, 0]);
          this.room = {
            zoom,
            width: this.page.toX(Math.max(...sizes.map((s) => s[0]))),
            height: this.page.toY(Math.max(...sizes.map((s) => s[1]))),
          };
        }
        const room = document.createElement("div");
        room.className = "page-room";
        room.style.minWidth = `${this.room.width}px`;
        room.style.minHeight = `${this.room.height}px`;
        room.append(this.page.root);
        this.body.textContent = "";
        this.body.append(room);
      } else {
        this.page.update(model);
      }
      // The cursor the page logic set (the hand over the About link).
      this.page.root.dataset.cursor = state.cursor || "";
      this.apply.disabled = !state.apply_enabled;
    }

    // The page's answer to one action: its new state, then what it asked of
    // the desktop, in order: message boxes, addresses to open, the colour dialog.
    async answer(state, action) {
      this.show(state);
      for (const message of state.messages || []) await ZkModal.messageBox(message.caption, message.text);
      for (const address of state.opened || []) {
        if (/^https?:\/\//i.test(address)) {
          window.open(address, "_blank", "noopener,noreferrer");
        } else {
          await ZkModal.messageBox(state.title, `Opened ${address}`);
        }
      }
      // A help page the lookup found opens in a tab of its own, from this server.
      for (const path of state.help_pages || []) window.open(withToken(path), "_blank", "noopener");
      for (const topic of state.help || []) await ZkModal.messageBox(state.title, `HTML Help: ${topic}`);
      const colour = state.color_request;
      if (colour) {
        const chosen = await ZkModal.colourDialog(colour.initial, colour.custom);
        if (chosen) {
          // The same click again, with the dialog's answer waiting for it.
          send(this.index, { action: "choose-color", id: colour.id, color: chosen.colour });
        }
      }
      document.dispatchEvent(new CustomEvent("zk-answer", { detail: { filter: this.index, action } }));
    }
  }

  const frames = [];

  function buildPreview(preview) {
    const outputs = document.getElementById("preview-images");
    const inImage = document.getElementById("preview-in");
    const outImage = document.getElementById("preview-out");
    const setView = (view) => {
      document.getElementById("preview").dataset.view = view;
      for (const button of document.querySelectorAll("[data-view-button]"))
        button.setAttribute("aria-pressed", String(button.dataset.viewButton === view));
      // A half that is not shown is not streamed.
      inImage.src = view === "output" ? "" : withToken("stream?side=in");
      outImage.src = view === "input" ? "" : withToken("stream?side=out");
    };
    for (const button of document.querySelectorAll("[data-view-button]"))
      button.addEventListener("click", () => setView(button.dataset.viewButton));
    const fit = () => fitPictures(outputs, preview.width / preview.height);
    // The wipe's line goes where the pointer is pressed and follows it.
    const split = (event) => {
      const picture = outImage.getBoundingClientRect();
      const at = Math.min(1, Math.max(0, (event.clientX - picture.left) / picture.width));
      outputs.style.setProperty("--split", `${(at * 100).toFixed(2)}%`);
    };
    outputs.addEventListener("pointerdown", (event) => {
      if (document.getElementById("preview").dataset.view !== "wipe") return;
      outputs.setPointerCapture(event.pointerId);
      split(event);
    });
    outputs.addEventListener("pointermove", (event) => {
      if (outputs.hasPointerCapture(event.pointerId)) split(event);
    });
    new ResizeObserver(fit).observe(outputs);
    for (const button of document.querySelectorAll("[data-view-button]")) button.addEventListener("click", fit);
    document.getElementById("preview-size").textContent =
      `${preview.width}\u00d7${preview.height}, ${Number(preview.fps.toFixed(2))} frames/s`;
    setView("side");
  }

  // Sizes the pictures shown to the largest that fit the preview's room in
  // their aspect ratio: two of them in a row or in a column, whichever lets
  // them be larger. Only the window's size decides, never the frame's page.
  function fitPictures(room, aspect) {
    // The wipe lays the input over the output: one picture's room.
    const wipe = document.getElementById("preview").dataset.view === "wipe";
    const figures = [...room.querySelectorAll("figure")].filter((f) =>
      getComputedStyle(f).display !== "none" && !(wipe && f.classList.contains("preview-in")));
    if (!figures.length) return;
    const gap = parseFloat(getComputedStyle(room).gap) || 0;
    const caption = figures[0].querySelector("figcaption").offsetHeight;
    const largest = (width, height) => Math.max(0, Math.min(width, height * aspect));
    const n = figures.length;
    const inRow = largest((room.clientWidth - gap * (n - 1)) / n, room.clientHeight - caption);
    const inColumn = largest(room.clientWidth, (room.clientHeight - gap * (n - 1)) / n - caption);
    const column = n > 1 && inColumn > inRow;
    room.classList.toggle("column", column);
    const width = Math.floor(column ? inColumn : inRow);
    for (const figure of room.querySelectorAll("figure")) {
      const image = figure.querySelector("img");
      image.style.width = `${width}px`;
      image.style.height = `${Math.floor(width / aspect)}px`;
    }
    const over = room.querySelector(".preview-in");
    const under = room.querySelector(".preview-out");
    const place = under.getBoundingClientRect(), origin = room.getBoundingClientRect();
    over.style.left = wipe ? `${place.left - origin.left - room.clientLeft}px` : "";
    over.style.top = wipe ? `${place.top - origin.top - room.clientTop}px` : "";
  }

  function buildOutputs(outputs) {
    const buttons = [
      ["render", "render", "-o OUTPUT"],
      ["save-graph", "graph", "--save-graph FILE"],
      ["export-settings", "settings", "--export-settings DIR"],
    ];
    for (const [name, key, option] of buttons) {
      const button = document.getElementById(`button-${name}`);
      const target = outputs[key];
      button.disabled = !target;
      button.title = target ? `Writes ${target}` : `Start the studio with ${option} to write files`;
      button.addEventListener("click", () => run(name));
    }
  }

  async function run(name) {
    try {
      const answer = await request("POST", name, {});
      if (name === "render") watchRender();
      else showStatus(`Wrote ${answer.written.join(", ")}`);
    } catch (error) {
      showStatus(String(error.message || error), true);
    }
  }

  async function watchRender() {
    const bar = document.getElementById("render-progress");
    const button = document.getElementById("button-render");
    button.disabled = true;
    bar.value = 0;
    bar.hidden = false;
    showStatus("Rendering\u2026");
    try {
      for (;;) {
        const progress = await request("GET", "render");
        bar.max = progress.total > 0 ? progress.total : 1;
        bar.value = progress.total > 0 ? progress.done : 0;
        if (!progress.running) {
          if (progress.error) showStatus(`Render failed: ${progress.error}`, true);
          else showStatus(`Rendered ${progress.done} frames to ${progress.output}`);
          break;
        }
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
    } catch (error) {
      showStatus(String(error.message || error), true);
    }
    // Done: the bar goes back to empty and out of the way until the next render.
    bar.value = 0;
    bar.hidden = true;
    button.disabled = false;
  }

  async function start() {
    const state = await request("GET", "state");
    document.getElementById("chain").textContent = state.filters.map((f) => f.title).join(" \u2192 ");
    const strip = document.getElementById("filter-tabs");
    const holder = document.getElementById("frames");
    state.filters.forEach((filterState, i) => {
      const frame = new Frame(i, filterState);
      frames.push(frame);
      holder.append(frame.root);
      const tab = document.createElement("button");
      tab.type = "button";
      tab.className = "filter-tab";
      tab.textContent = filterState.title;
      tab.addEventListener("click", () => selectFilter(i));
      strip.append(tab);
    });
    strip.hidden = state.filters.length < 2;
    selectFilter(0);
    fitFrames();
    buildPreview(state.preview);
    buildOutputs(state.outputs);
    if (state.failure) showStatus(`The preview stopped: ${state.failure}`, true);
    document.body.dataset.ready = "true";
    document.body.dataset.idle = "true";
  }

  // Scales the pages down until the largest frame fits the window's height
  // and its share of the width (and back up towards the full scale when the
  // window grows). Font sizes are whole pixels, so a scale is tried, then
  // stepped down while the frames still do not fit.
  function fitFrames() {
    const column = document.getElementById("properties");
    const holder = document.getElementById("frames");
    const rebuild = (scale) => {
      zoom = scale;
      for (const frame of frames) {
        frame.pageKey = "";
        frame.show(frame.state);
      }
    };
    const fits = () => holder.offsetHeight <= column.clientHeight + 0.5 &&
      holder.offsetWidth <= window.innerWidth * FRAME_SHARE + 0.5;
    if (zoom < ZOOM) rebuild(ZOOM);
    for (let tries = 0; !fits() && zoom > SMALLEST_ZOOM && tries < 8; ++tries) {
      const scale = Math.min(column.clientHeight / holder.offsetHeight,
        (window.innerWidth * FRAME_SHARE) / holder.offsetWidth);
      rebuild(Math.max(SMALLEST_ZOOM, Math.min(zoom - 0.02, zoom * scale)));
    }
  }

  let fitting = false;
  window.addEventListener("resize", () => {
    if (fitting) return;
    fitting = true;
    requestAnimationFrame(() => {
      fitting = false;
      if (frames.length) fitFrames();
    });
  });

  // F1 anywhere goes to the property frame shown, as the frame's help hook takes it.
  document.addEventListener("keydown", (event) => {
    if (event.key !== "F1") return;
    event.preventDefault();
    const shown = frames[shownFilter];
    if (shown && shown.state.open && !document.querySelector(".modal"))
      send(shown.index, { action: "key", key: "F1" });
  });

  // The frames lie on top of each other, the others invisible, so that the
  // property column is as wide as the widest and the preview keeps its size
  // whichever filter is shown.
  let shownFilter = 0;
  function selectFilter(index) {
    shownFilter = index;
    frames.forEach((frame, i) => {
      frame.root.classList.toggle("is-hidden", i !== index);
      frame.root.inert = i !== index;
    });
    document.querySelectorAll(".filter-tab").forEach((tab, i) =>
      tab.setAttribute("aria-selected", String(i === index)));
  }

  start().catch((error) => showStatus(`The studio did not answer: ${error.message || error}`, true));
})();
