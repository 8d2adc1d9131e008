// Makes the README's picture of `zkefx studio --effect aging`:
//   node readme_screenshot.mjs PATH/TO/zkefx docs/studio-aging.png
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const [zkefx, output] = process.argv.slice(2);
const home = mkdtempSync(join(tmpdir(), "zkefx-studio-shot-"));
const child = spawn(zkefx, ["studio", "--no-browser", "--effect", "aging"], {
  env: { ...process.env, XDG_CONFIG_HOME: join(home, "config"), ZKEFX_MACHINE_CONFIG_DIR: join(home, "machine") },
  stdio: ["ignore", "pipe", "inherit"],
});
const address = await new Promise((resolve) => {
  let out = "";
  child.stdout.on("data", (d) => {
    out += d;
    const match = out.match(/studio: (\S+)\n/);
    if (match) resolve(match[1]);
  });
});
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
const page = await browser.newPage({ viewport: { width: 1400, height: 760 } });
await page.goto(address);
await page.waitForSelector("body[data-ready=true]");
await page.locator("#control-122").hover();
await page.waitForTimeout(1500);  // a few frames of the moving clip
await page.screenshot({ path: output });
await browser.close();
child.kill("SIGTERM");
rmSync(home, { recursive: true, force: true });
