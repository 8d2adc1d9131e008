// zkefx studio in a real browser: Debian's chromium driven by playwright-core
// (which never downloads a browser of its own). Each suite starts
// `zkefx studio --no-browser --port 0`, reads the address it prints and uses
// the page as a person would; screenshots of every page go to the output
// folder. Run by CTest:
//   node studio_browser_test.mjs --zkefx PATH --out FOLDER [--help-dir FOLDER]
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createRequire } from "node:module";

// CTest's skip code; in CI (CI set), where everything is installed, a missing
// browser or driver is a failure instead, so that the suite cannot go quiet.
const SKIP = process.env.CI ? 1 : 77;
const CHROMIUM = "/usr/bin/chromium";

function argument(name) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : undefined;
}
const zkefx = argument("--zkefx");
const outDir = argument("--out") || join(tmpdir(), "studio-browser-output");
// The help pages the build made (share/zkefx/help of the build tree).
const helpDir = argument("--help-dir");
if (!zkefx) {
  console.error("usage: studio_browser_test.mjs --zkefx PATH --out FOLDER");
  process.exit(2);
}
if (!existsSync(CHROMIUM)) {
  console.error(`skipped: ${CHROMIUM} is not installed (apt-get install chromium)`);
  process.exit(SKIP);
}
let chromium;
try {
  ({ chromium } = createRequire(import.meta.url)("playwright-core"));
} catch (error) {
  console.error("skipped: playwright-core is not installed here (npm ci in tests/hosts/studio/browser)");
  process.exit(SKIP);
}
mkdirSync(outDir, { recursive: true });

// A still picture, so that the preview changes only when a setting does:
// a gradient with a checkerboard, as a PPM file FFmpeg reads.
function writeStill(path, width, height) {
  const header = Buffer.from(`P6\n${width} ${height}\n255\n`);
  const pixels = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const check = ((x >> 4) + (y >> 4)) & 1;
      const i = (y * width + x) * 3;
      pixels[i] = (x * 255) / width;
      pixels[i + 1] = check ? 220 : 40;
      pixels[i + 2] = (y * 255) / height;
    }
  writeFileSync(path, Buffer.concat([header, pixels]));
}

// A studio process with its own empty settings and machine configuration,
// so that neither stored settings nor a help path of this machine take part.
// `setup`: zkefx commands run first with the same configuration.
async function startStudio(args, setup = []) {
  const home = mkdtempSync(join(tmpdir(), "zkefx-studio-test-"));
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: join(home, "config"),
    ZKEFX_MACHINE_CONFIG_DIR: join(home, "machine"),
  };
  for (const command of setup) {
    const done = spawnSync(zkefx, command, { env, encoding: "utf8" });
    assert.equal(done.status, 0, done.stderr);
  }
  const child = spawn(zkefx, ["studio", "--no-browser", "--port", "0", ...args], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  child.stderr.on("data", (d) => (err += d));
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address printed; stderr: ${err}`)), 30000);
    child.stdout.on("data", (d) => {
      out += d;
      const match = out.match(/^studio: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})\n/m);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on("exit", (code) => reject(new Error(`studio ended (${code}): ${err}`)));
  });
  const url = new URL(address);
  return {
    address,
    origin: url.origin,
    token: url.searchParams.get("token"),
    home,
    child,
    output: () => out + err,
    async stop() {
      const ended = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
      child.kill("SIGTERM");
      const result = await ended;
      rmSync(home, { recursive: true, force: true });
      return result;
    },
  };
}

async function openPage(browser, studio) {
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  await page.goto(studio.address);
  await page.waitForSelector("body[data-ready=true]");
  return { page, context, problems };
}

// Waits until `predicate` holds in the page. (Playwright's waitForFunction
// compiles its predicate in the page, which the studio's CSP forbids.)
async function until(page, predicate, argument, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(predicate, argument)) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${predicate}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// Waits until every action sent has been answered.
async function settled(page) {
  await until(page, () => document.body.dataset.idle === "true");
}

async function state(studio) {
  const response = await fetch(`${studio.origin}/api/state?token=${studio.token}`);
  assert.equal(response.status, 200);
  return response.json();
}

// The first preview picture made after `sequence`: its bytes and number.
async function frameAfter(studio, sequence) {
  const response = await fetch(`${studio.origin}/frame.jpg?side=out&after=${sequence}&token=${studio.token}`);
  assert.equal(response.status, 200);
  return { bytes: Buffer.from(await response.arrayBuffer()), sequence: Number(response.headers.get("x-frame-sequence")) };
}

// Texts of the dialog shown that run into another control: each text's own
// extent (not its box) against the boxes of the controls beside it.
async function textsRunningIntoOthers(page) {
  return page.evaluate(() => {
    const dialog = [...document.querySelectorAll(".dialog")].find((d) => d.checkVisibility({ visibilityProperty: true }));
    const controls = [...dialog.querySelectorAll(":scope > .control")].filter((c) => !c.hidden);
    const texts = controls.filter((c) => c.textContent.trim() &&
      /kind-(static|link|checkbox|radio|group|button)\b/.test(c.className));
    const boxes = controls.filter((c) => !c.classList.contains("kind-group"))
      .map((c) => ({ c, r: c.getBoundingClientRect() }));
    const faults = [];
    for (const c of texts) {
      const range = document.createRange();
      range.selectNodeContents(c.classList.contains("kind-group") ? c.querySelector(".legend") : c);
      const t = range.getBoundingClientRect();
      if (!t.width) continue;
      for (const { c: other, r } of boxes) {
        if (other === c || other.contains(c) || c.contains(other)) continue;
        const overlaps = t.left < r.right - 0.5 && t.right > r.left + 0.5 && t.top < r.bottom - 0.5 && t.bottom > r.top + 0.5;
        if (overlaps) faults.push(`${c.textContent} into ${other.id || other.textContent}`);
      }
    }
    return faults;
  });
}

const text = (page, selector) => page.locator(selector).evaluate((e) => e.value ?? e.textContent);

let browser;
before(async () => {
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox"] });
});
after(async () => {
  await browser?.close();
});

describe("the Lens page over a still picture", () => {
  let studio, page, problems;
  const folder = mkdtempSync(join(tmpdir(), "zkefx-studio-still-"));
  const looks = join(folder, "looks");
  before(async () => {
    writeStill(join(folder, "still.ppm"), 320, 240);
    mkdirSync(looks);
    studio = await startStudio(["-i", join(folder, "still.ppm"), "--effect", "lens", "--frames", "5",
      "-o", join(folder, "render.mp4"), "--save-graph", join(folder, "look.zkg"),
      "--export-settings", looks]);
    ({ page, problems } = await openPage(browser, studio));
  });
  after(async () => {
    await page?.screenshot({ path: join(outDir, "lens-closed.png") });
    const ended = await studio?.stop();
    rmSync(folder, { recursive: true, force: true });
    assert.equal(ended.code, 0);
    assert.deepEqual(problems, []);
  });

  test("the dialog is drawn from its template with the filter's values", async () => {
    await page.screenshot({ path: join(outDir, "lens-page.png") });
    assert.equal(await page.locator(".frame-title").textContent(), "NELM Video EFX Lens Filter Properties");
    assert.deepEqual(await page.locator(".page-tab").allTextContents(), ["Lens Settings", "About"]);
    assert.equal(await page.locator("#control-177 input").isChecked(), true);
    assert.equal(await page.locator("#control-175").inputValue(), "20");
    assert.equal(await text(page, "#control-176"), "20");
    assert.equal(await page.locator(".frame-apply").isDisabled(), true);
    // Labels fit their rectangles: the template font's metrics set the units.
    assert.deepEqual(await textsRunningIntoOthers(page), []);
  });

  test("moving the slider changes the filter and the next frame", async () => {
    const before = await state(studio);
    const unchanged = await frameAfter(studio, before.frame);
    const again = await frameAfter(studio, unchanged.sequence);
    assert.ok(unchanged.bytes.equals(again.bytes), "a still picture gives the same frame");
    await page.locator("#control-175").fill("100");
    await settled(page);
    const after = await state(studio);
    assert.equal(after.filters[0].filter.Refraction, 100);
    assert.equal(await text(page, "#control-176"), "100");
    assert.equal(await page.locator(".frame-apply").isDisabled(), false);
    // The first frame made after the answer already shows the change.
    const changed = await frameAfter(studio, after.filters[0].next_frame - 1);
    assert.ok(!changed.bytes.equals(unchanged.bytes), "the preview changed with the setting");
    const later = await frameAfter(studio, changed.sequence);
    assert.ok(changed.bytes.equals(later.bytes));
    await page.screenshot({ path: join(outDir, "lens-slider.png") });
  });

  test("Right 0 with Left 5: Right becomes 1, Left 0, both shown and put", async () => {
    await page.locator("#control-111").click();
    await settled(page);
    assert.equal(await page.locator("#control-112").isEnabled(), true);
    await page.locator("#control-104").fill("200");
    await page.locator("#control-112").fill("5");
    await settled(page);
    assert.equal((await state(studio)).filters[0].filter.Left, 5);
    await page.locator("#control-104").fill("0");
    await settled(page);
    assert.equal(await page.locator("#control-104").inputValue(), "1");
    assert.equal(await page.locator("#control-112").inputValue(), "0");
    const values = (await state(studio)).filters[0].filter;
    assert.equal(values.Left, 0);
    assert.equal(values.Right, 1);
    await page.screenshot({ path: join(outDir, "lens-edits.png") });
  });

  test("the up-down arrows and the arrow keys in its edit move the value", async () => {
    await page.locator("#control-108 .arrow.up").click();
    await settled(page);
    assert.equal(await page.locator("#control-104").inputValue(), "2");
    await page.locator("#control-104").focus();
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    await settled(page);
    assert.equal(await page.locator("#control-104").inputValue(), "4");
    await page.locator("#control-108 .arrow.down").click();
    await settled(page);
    assert.equal(await page.locator("#control-104").inputValue(), "3");
    assert.equal((await state(studio)).filters[0].filter.Right, 3);
  });

  test("the help line explains the up-down under the pointer", async () => {
    await page.locator("#control-106").hover();
    await settled(page);
    assert.equal(await text(page, "#control-113"), "Left value of the effect rectangle.");
    const colour = await page.locator("#control-113").evaluate((e) => getComputedStyle(e).color);
    assert.equal(colour, "rgb(0, 0, 230)");
    await page.locator("#control-175").hover();
    await settled(page);
    assert.equal(await text(page, "#control-113"), "Refraction controls the concavity of the lens.");
  });

  test("F1 without a help path shows \"Can't find help file.\"", async () => {
    await page.keyboard.press("F1");
    const box = page.locator(".modal");
    await box.waitFor();
    assert.equal(await box.locator(".modal-title").textContent(), "NELM Video EFX Lens Filter");
    assert.equal(await box.locator(".modal-text").textContent(), "Can't find help file.");
    await page.screenshot({ path: join(outDir, "lens-help-message.png") });
    await box.locator("button").click();
    await settled(page);
    assert.equal(await page.locator(".modal").count(), 0);
  });

  test("Cancel puts the value back and closes the frame", async () => {
    await page.locator("#control-175").fill("150");
    await settled(page);
    assert.equal((await state(studio)).filters[0].filter.Refraction, 150);
    await page.locator(".frame-cancel").click();
    await settled(page);
    const values = (await state(studio)).filters[0].filter;
    assert.equal(values.Refraction, 20);
    assert.equal(await page.locator(".frame.is-closed").count(), 1);
    // Opened again, the page reads the filter's values again.
    await page.locator(".frame-closed button").click();
    await settled(page);
    assert.equal(await page.locator("#control-175").inputValue(), "20");
  });

  test("Apply keeps the value through Cancel", async () => {
    await page.locator("#control-175").fill("42");
    await settled(page);
    await page.locator(".frame-apply").click();
    await settled(page);
    assert.equal(await page.locator(".frame-apply").isDisabled(), true);
    await page.locator(".frame-cancel").click();
    await settled(page);
    assert.equal((await state(studio)).filters[0].filter.Refraction, 42);
    await page.locator(".frame-closed button").click();
    await settled(page);
  });

  test("the buttons write the files the command line named, with the current settings", async () => {
    await page.locator("#button-save-graph").click();
    await until(page, () => document.getElementById("status").textContent.startsWith("Wrote"));
    assert.equal(readFileSync(join(folder, "look.zkg")).subarray(0, 8).toString(), "ZKEFXGRF");
    await page.locator("#button-export-settings").click();
    await until(page, () => document.getElementById("status").textContent.includes("lens.ini"));
    assert.match(readFileSync(join(looks, "lens.ini"), "latin1"), /Refraction=42/);
    await page.locator("#button-render").click();
    await until(page, () => document.getElementById("status").textContent.startsWith("Rendered"),
      undefined, 60000);
    assert.ok(readFileSync(join(folder, "render.mp4")).length > 0);
    assert.equal(await text(page, "#status"), `Rendered 5 frames to ${join(folder, "render.mp4")}`);
    // The bar is back to empty and out of sight until the next render.
    assert.deepEqual(await page.locator("#render-progress").evaluate((bar) => [bar.value, bar.hidden]), [0, true]);
  });

  test("a folder gone since the start is named in a sentence beside the buttons, and nothing is written", async () => {
    rmSync(looks, { recursive: true });
    await page.locator("#button-export-settings").click();
    const message = `${join(looks, "lens.ini")}: no such folder`;
    await until(page, (m) => document.getElementById("status").textContent === m, message);
    assert.equal(existsSync(looks), false);
    assert.match(await page.locator("#status").getAttribute("class"), /is-error/);
    await page.screenshot({ path: join(outDir, "lens-export-refused.png") });
    // Beside the buttons: on their line, right of the last one.
    const [status, button] = await Promise.all(["#status", "#button-export-settings"].map((s) =>
      page.locator(s).boundingBox()));
    assert.ok(status.x >= button.x + button.width, "right of the buttons");
    assert.ok(status.y < button.y + button.height && status.y + status.height > button.y, "on their line");
  });
});

describe("a chain of Glass Tile and Aging", () => {
  let studio, page, problems, popups;
  before(async () => {
    studio = await startStudio(["--effect", "glasstile", "--effect", "aging"]);
    let context;
    ({ page, context, problems } = await openPage(browser, studio));
    popups = [];
    context.on("page", (opened) => popups.push(opened));
    // The vendor's site is not asked: any address off this machine gets an empty page.
    await context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) =>
      route.fulfill({ contentType: "text/html", body: "<!doctype html><title>vendor</title>" }));
  });
  after(async () => {
    const ended = await studio?.stop();
    assert.equal(ended.code, 0);
    assert.deepEqual(problems, []);
  });

  test("each filter has its frame", async () => {
    assert.deepEqual(await page.locator(".filter-tab").allTextContents(),
      ["NELM Video EFX Glass Tile Filter", "NELM Video EFX Aging Filter"]);
    await page.screenshot({ path: join(outDir, "glasstile-page.png") });
    await page.locator(".filter-tab").nth(1).click();
    await page.locator('.frame[data-filter="1"] #control-110').waitFor();
    await page.screenshot({ path: join(outDir, "aging-page.png") });
  });

  test("the About tab of Glass Tile shows the filter name and its link", async () => {
    await page.locator(".filter-tab").nth(0).click();
    const frame = page.locator('.frame[data-filter="0"]');
    await frame.locator(".page-tab", { hasText: "About" }).click();
    await settled(page);
    await frame.locator("#control-5244").waitFor();
    assert.equal(await frame.locator("#control-5244").textContent(), "NELM Video EFX Glass Tile Filter");
    await page.screenshot({ path: join(outDir, "glasstile-about.png") });
    // A press on the link and its release there opens the address in a new tab.
    const link = frame.locator("#control-5242");
    const opened = page.context().waitForEvent("page");
    await link.hover();
    await page.mouse.down();
    await page.mouse.up();
    const tab = await opened;
    await tab.waitForURL(/SrcOrigin=/);
    const address = decodeURIComponent(tab.url());
    assert.match(address, /SrcOrigin=NELM Video EFX Glass Tile Filter&Dest=\/video-codec\.htm$/);
    await tab.close();
  });

  test("a press on the link released elsewhere opens nothing", async () => {
    const frame = page.locator('.frame[data-filter="0"]');
    const before = popups.length;
    await frame.locator("#control-5242").hover();
    await page.mouse.down();
    await frame.locator("#control-5244").hover();
    await page.mouse.up();
    await settled(page);
    await page.waitForTimeout(200);
    assert.equal(popups.length, before);
  });

  test("Aging's colour dialog is modal and its colour reaches the filter", async () => {
    await page.locator(".filter-tab").nth(1).click();
    const frame = page.locator('.frame[data-filter="1"]');
    // Custom dust colours: dust on, random dust off, Custom, then Set color ...
    if (!(await frame.locator("#control-132 input").isChecked())) await frame.locator("#control-132").click();
    await settled(page);
    if (await frame.locator("#control-129 input").isChecked()) await frame.locator("#control-129").click();
    await settled(page);
    await frame.locator("#control-142").click();
    await settled(page);
    await frame.locator("#control-143").click();
    const dialog = page.locator(".modal");
    await dialog.waitFor();
    await page.screenshot({ path: join(outDir, "aging-colour-dialog.png") });
    // Colours read and typed red first, as #RRGGBB: the built-in dust colour first.
    assert.equal(await dialog.locator(".colour-hex").inputValue(), "#101010");
    await dialog.locator(".colour-hex").fill("#12ab34");
    await dialog.locator("button", { hasText: "OK" }).click();
    await settled(page);
    const values = (await state(studio)).filters[1].filter;
    assert.equal(values.DustColorType, 4);
    // COLORREF 0x00BBGGRR of the colour 12ab34.
    assert.equal(values.DustColor, 0x34ab12);
    const swatch = await frame.locator("#control-148").evaluate((e) => getComputedStyle(e).backgroundColor);
    assert.equal(swatch, "rgb(18, 171, 52)");
  });
});

describe("F1 with a help path in which no file exists", () => {
  let studio, page, problems;
  before(async () => {
    const empty = mkdtempSync(join(tmpdir(), "zkefx-studio-help-"));
    studio = await startStudio(["--effect", "maze"], [["help-path", "set", empty]]);
    ({ page, problems } = await openPage(browser, studio));
  });
  after(async () => {
    const ended = await studio?.stop();
    assert.equal(ended.code, 0);
    assert.deepEqual(problems, []);
  });

  test("shows the list of files looked for, then \"Can't find help file.\"", async () => {
    await page.keyboard.press("F1");
    const box = page.locator(".modal");
    await box.waitFor();
    assert.equal(await box.locator(".modal-title").textContent(), "NELM Video EFX Maze Filter");
    const list = await box.locator(".modal-text").textContent();
    assert.match(list, /^The following help files were not found in the help path\(s\):/);
    assert.match(list, /NELMVideoEFXMazeFilter\.htm/);
    await page.screenshot({ path: join(outDir, "maze-help-list.png") });
    await box.locator("button").click();
    await until(page, () => document.querySelector(".modal-text")?.textContent === "Can't find help file.");
    await page.locator(".modal button").click();
    await settled(page);
    assert.equal(await page.locator(".modal").count(), 0);
  });
});

describe("every page of the pack", () => {
  const effects = ["aging", "rain", "dizzy", "lens", "glasstile", "maze", "bumpmap"];
  let studio, page, problems;
  before(async () => {
    studio = await startStudio(["--size", "320x240", ...effects.flatMap((e) => ["--effect", e])]);
    ({ page, problems } = await openPage(browser, studio));
  });
  after(async () => {
    const ended = await studio?.stop();
    assert.equal(ended.code, 0);
    assert.deepEqual(problems, []);
  });

  test("each filter's page and About page, screenshot by screenshot", async () => {
    for (const [i, effect] of effects.entries()) {
      await page.locator(".filter-tab").nth(i).click();
      const frame = page.locator(`.frame[data-filter="${i}"]`);
      await frame.locator("#control-113").waitFor();
      await frame.screenshot({ path: join(outDir, `page-${effect}.png`) });
      assert.deepEqual(await textsRunningIntoOthers(page), [], effect);
      await frame.locator(".page-tab", { hasText: "About" }).click();
      await settled(page);
      await frame.locator("#control-5242").waitFor();
      await frame.screenshot({ path: join(outDir, `page-${effect}-about.png`) });
      await frame.locator(".page-tab").nth(0).click();
      await settled(page);
    }
  });
});

describe("requests the studio refuses", () => {
  let studio;
  before(async () => {
    studio = await startStudio(["--effect", "maze"]);
  });
  after(async () => {
    const ended = await studio?.stop();
    assert.equal(ended.code, 0);
    // The token appears once, in the address line; nothing else repeats it.
    assert.equal(studio.output().split(studio.token).length - 1, 1);
  });

  test("without the token or with a foreign Host header", async () => {
    for (const path of ["/", "/api/state", "/stream", "/frame.jpg", "/assets/studio.js"]) {
      assert.equal((await fetch(`${studio.origin}${path}`)).status, 403, path);
      assert.equal((await fetch(`${studio.origin}${path}?token=${"0".repeat(32)}`)).status, 403, path);
    }
    const { request } = await import("node:http");
    const status = await new Promise((resolve, reject) => {
      const url = new URL(studio.address);
      const req = request({ host: "127.0.0.1", port: url.port, path: `/api/state?token=${studio.token}`,
        headers: { Host: `rebound.example:${url.port}` } }, (res) => resolve(res.statusCode));
      req.on("error", reject);
      req.end();
    });
    assert.equal(status, 403);
    assert.equal((await fetch(`${studio.origin}/api/state?token=${studio.token}`)).status, 200);
  });

  test("actions the page cannot take are answered 400 and change nothing", async () => {
    const post = (body) => fetch(`${studio.origin}/api/action?token=${studio.token}`, {
      method: "POST", headers: { "Content-Type": "application/json" }, body });
    const before = (await state(studio)).filters[0].filter;
    for (const body of ["not json", "{}", '{"filter": 5, "action": "click", "id": 110}',
      '{"filter": 0, "action": "click", "id": 99999}', '{"filter": 0, "action": "tab", "page": "x"}',
      '{"filter": 0, "action": "slide", "id": 183, "pos": "far"}', '{"filter": 0, "action": "fly"}',
      '{"filter": 0, "action": "choose-color", "id": 110, "color": "red"}']) {
      const response = await post(body);
      assert.equal(response.status, 400, body);
      assert.ok((await response.json()).error, body);
    }
    assert.deepEqual((await state(studio)).filters[0].filter, before);
  });

  test("a page of another origin cannot read the studio", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto("about:blank");
    const result = await page.evaluate(async (address) => {
      try {
        const response = await fetch(address.replace("/?", "/api/state?"));
        return `read ${response.status}`;
      } catch (error) {
        return "refused";
      }
    }, studio.address);
    assert.equal(result, "refused");
    await context.close();
  });
});

// Where things are in the window: the frame shown and its buttons, the
// preview pictures and the room they have.
async function layoutOf(page) {
  return page.evaluate(() => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const frame = [...document.querySelectorAll(".frame")].find((f) => f.checkVisibility({ visibilityProperty: true }));
    const room = document.getElementById("preview-images");
    const captions = document.querySelector("#preview-images figcaption").offsetHeight;
    return {
      window: { width: innerWidth, height: innerHeight },
      scroll: { width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight },
      frame: box(frame),
      buttons: box(frame.querySelector(".frame-buttons")),
      room: { ...box(room), captions, column: room.classList.contains("column") },
      pictures: [...room.querySelectorAll("img")].filter((i) => i.checkVisibility()).map(box),
    };
  });
}

describe("the window's layout at three sizes", () => {
  const sizes = [[1024, 700], [1280, 800], [1920, 1080]];
  const chains = {
    one: ["aging"],
    seven: ["aging", "rain", "dizzy", "lens", "glasstile", "maze", "bumpmap"],
  };
  for (const [name, effects] of Object.entries(chains)) {
    test(`${name} effect${effects.length > 1 ? "s" : ""}: every frame on screen, the preview filling the rest`, async () => {
      const studio = await startStudio(["--size", "320x240", ...effects.flatMap((e) => ["--effect", e])]);
      const { page, context, problems } = await openPage(browser, studio);
      try {
        for (const [width, height] of sizes) {
          const where = `${name} at ${width}x${height}`;
          await page.setViewportSize({ width, height });
          await page.waitForTimeout(100);  // the resize's frame
          let preview;
          for (let i = effects.length - 1; i >= 0; i--) {
            if (effects.length > 1) await page.locator(".filter-tab").nth(i).click();
            const shown = await layoutOf(page);
            const { frame, buttons, room, pictures } = shown;
            assert.ok(shown.scroll.width <= width && shown.scroll.height <= height, `${where}: no scrolling`);
            assert.ok(frame.left >= 0 && frame.top >= 0 && frame.right <= width && frame.bottom <= height,
              `${where}, ${effects[i]}: the frame is on screen (${JSON.stringify(frame)})`);
            assert.ok(buttons.bottom <= height, `${where}: OK, Cancel, Apply and Help are on screen`);
            // Both pictures in the picture's aspect ratio, as large as the
            // room allows: they fill its width or its height.
            assert.equal(pictures.length, 2);
            for (const p of pictures) assert.ok(Math.abs(p.width / p.height - 320 / 240) < 0.02, where);
            const n = pictures.length, gap = 8;
            const along = room.column
              ? n * (pictures[0].height + room.captions) + (n - 1) * gap >= room.height - 4 ||
                pictures[0].width >= room.width - 2
              : n * pictures[0].width + (n - 1) * gap >= room.width - 4 ||
                pictures[0].height + room.captions >= room.height - 2;
            assert.ok(along, `${where}: the pictures fill their room (${JSON.stringify({ room, pictures })})`);
            assert.ok(frame.left > pictures[0].right, `${where}: the preview beside the frame`);
            // Another filter or the About page moves neither the preview nor the frame's place.
            if (preview) assert.deepEqual({ pictures, left: frame.left }, preview, `${where}: nothing jumps`);
            preview = { pictures, left: frame.left };
            const framed = page.locator(`.frame[data-filter="${i}"]`);
            await framed.locator(".page-tab", { hasText: "About" }).click();
            await settled(page);
            await framed.locator("#control-5242").waitFor();
            const about = await layoutOf(page);
            assert.deepEqual({ pictures: about.pictures, left: about.frame.left }, preview, `${where}: About`);
            if (i === effects.length - 1) await page.screenshot({ path: join(outDir, `layout-${name}-${width}x${height}-about.png`) });
            await framed.locator(".page-tab").nth(0).click();
            await settled(page);
          }
          await page.screenshot({ path: join(outDir, `layout-${name}-${width}x${height}.png`) });
        }
      } finally {
        await context.close();
        const ended = await studio.stop();
        assert.equal(ended.code, 0);
        assert.deepEqual(problems, []);
      }
    });
  }
});

test("the split wipe: one picture as large as the room allows, input left of the line", async () => {
  const studio = await startStudio(["--size", "320x240", "--effect", "lens"]);
  const { page, context, problems } = await openPage(browser, studio);
  try {
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.waitForTimeout(100);
    const side = await layoutOf(page);
    await page.locator('[data-view-button="wipe"]').click();
    await page.waitForTimeout(100);
    const wipe = await layoutOf(page);
    const [input, output] = wipe.pictures;
    assert.deepEqual(input, output, "the input lies on the output");
    assert.ok(output.width > side.pictures[0].width, "larger than either of two");
    assert.ok(output.width >= wipe.room.width - 2 || output.height + wipe.room.captions >= wipe.room.height - 2);
    // A press a quarter of the way in puts the line there.
    await page.mouse.move(output.left + output.width / 4, output.top + output.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    const clip = await page.locator("#preview-in").evaluate((e) => getComputedStyle(e).clipPath);
    assert.match(clip, /^inset\(0px 75(\.0+)?% 0px 0px\)$|^inset\(0px calc\(75(\.0+)?%\) 0px 0px\)$/, clip);
    const line = await page.locator(".wipe-line").boundingBox();
    assert.ok(Math.abs(line.x + line.width / 2 - (output.left + output.width / 4)) <= 1.5);
    await page.screenshot({ path: join(outDir, "layout-wipe-1024x700.png") });
  } finally {
    await context.close();
    const ended = await studio.stop();
    assert.equal(ended.code, 0);
    assert.deepEqual(problems, []);
  }
});

describe("help pages the build made", { skip: !helpDir && "no --help-dir" }, () => {
  let studio, page, context, problems;
  before(async () => {
    studio = await startStudio(["--effect", "aging"], [["help-path", "set", helpDir]]);
    ({ page, context, problems } = await openPage(browser, studio));
  });
  after(async () => {
    const ended = await studio?.stop();
    assert.equal(ended.code, 0);
    assert.deepEqual(problems, []);
  });

  for (const [how, press] of [
    ["F1", () => page.keyboard.press("F1")],
    ["the Help button", () => page.locator(".frame-help").click()],
  ]) {
    test(`${how} opens the filter's page in a new tab, from the studio's server`, async () => {
      const opened = context.waitForEvent("page");
      await press();
      const tab = await opened;
      await tab.waitForLoadState();
      const url = new URL(tab.url());
      assert.equal(url.origin, studio.origin);
      assert.match(url.pathname, /^\/help\/\d+$/);
      assert.equal(await tab.title(), "NELM Video EFX Aging Filter");
      assert.equal(await tab.locator("h1").textContent(), "NELM Video EFX Aging Filter");
      await tab.screenshot({ path: join(outDir, "aging-help-page.png") });
      await tab.close();
      await settled(page);
      assert.equal(await page.locator(".modal").count(), 0, "no message box");
    });
  }

  test("only the pages handed out are served, and only with the token", async () => {
    assert.equal((await fetch(`${studio.origin}/help/0?token=${studio.token}`)).status, 200);
    assert.equal((await fetch(`${studio.origin}/help/0`)).status, 403);
    assert.equal((await fetch(`${studio.origin}/help/7?token=${studio.token}`)).status, 404);
  });

  test("Ctrl-C with a browser connected and a picture request waiting ends the studio at once", async () => {
    // The request waits up to 5 s for a frame that never comes; the stop answers it.
    const waiting = fetch(`${studio.origin}/frame.jpg?after=999999999&token=${studio.token}`)
      .then((r) => r.status, () => "closed");
    await new Promise((resolve) => setTimeout(resolve, 100));
    const ended = new Promise((resolve) => studio.child.on("exit", (code) => resolve(code)));
    const start = Date.now();
    studio.child.kill("SIGINT");
    assert.equal(await ended, 0);
    const took = Date.now() - start;
    console.log(`the studio ended ${took} ms after SIGINT`);
    assert.ok(took < 4000, `ended after ${took} ms, not when the picture request gave up`);
    assert.ok([503, "closed"].includes(await waiting));
    studio.stop = async () => ({ code: 0 });
  });
});
