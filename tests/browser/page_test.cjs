// The exported page in headless Chromium: what a reader clicks, scrolls and
// presses works, and the page fetches nothing and throws nothing.
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { chromium } = require("playwright-core");

const [kiv, chromiumPath, work] = process.argv.slice(2);

function exportPage(name, markdown) {
  const md = path.join(work, name + ".md");
  const html = path.join(work, name + ".html");
  fs.writeFileSync(md, markdown);
  execFileSync(kiv, ["--export", html, md], { stdio: ["ignore", "ignore", "pipe"] });
  return "file://" + html;
}

// Waits for cond (a function run in the page) to hold.
async function until(page, cond, arg, what) {
  try {
    await page.waitForFunction(cond, arg, { timeout: 5000 });
  } catch (e) {
    throw new Error("timed out waiting for " + what);
  }
}

// Scrolls so that the heading with id sits just under the top bar.
async function scrollToHeading(page, id) {
  await page.evaluate((id) => {
    const h = [...document.querySelectorAll("article h1, article h2, article h3")].find((e) => e.id === id);
    window.scrollTo({ top: h.getBoundingClientRect().top + window.scrollY - 60, behavior: "instant" });
  }, id);
}

const activeLink = () => {
  const a = document.querySelectorAll("nav.toc a.active");
  return a.length === 1 ? a[0].getAttribute("href") : "none:" + a.length;
};

const checks = {
  async contentsListTheHeadingsAndFollowTheScroll(page) {
    const links = await page.$$eval("nav.toc a", (as) => as.map((a) => [a.parentElement.className, a.getAttribute("href"), a.textContent]));
    assert.deepEqual(links, [
      ["toc-l1", "#1-intro", "1 Intro"],
      ["toc-l2", "#to-top", "To top"],
      ["toc-l2", "#toc", "Toc"],
      ["toc-l3", "#deeper-part", "Deeper part"],
      ["toc-l2", "#last-words", "Last words"],
    ]);
    assert.equal(await page.evaluate(activeLink), "#1-intro");
    // Ids that equal the page's own ("to-top", "toc") and one that starts
    // with a digit are all tracked.
    for (const id of ["to-top", "toc", "deeper-part", "last-words", "1-intro"]) {
      await scrollToHeading(page, id);
      await until(page, (want) => {
        const a = document.querySelector("nav.toc a.active");
        return a && a.getAttribute("href") === want;
      }, "#" + id, "the contents to mark " + id);
    }
  },

  async contentsLinkScrollsToTheHeadingNotThePagesOwnElement(page) {
    await page.click('nav.toc a[href="#toc"]');
    await until(page, () => {
      const h = [...document.querySelectorAll("article h2")].find((e) => e.id === "toc");
      const top = h.getBoundingClientRect().top;
      return top >= 0 && top < 120;
    }, null, "the Toc heading to come to the top");
    await until(page, () => document.querySelector("nav.toc a.active").getAttribute("href") === "#toc", null, "Toc to be active");
  },

  async progressAndBackToTop(page) {
    assert.equal(await page.$eval("body > button.to-top", (b) => b.classList.contains("visible")), false);
    await page.evaluate(() => window.scrollTo({ top: document.documentElement.scrollHeight, behavior: "instant" }));
    await until(page, () => document.querySelector("body > button.to-top").classList.contains("visible"), null, "back-to-top to show");
    await until(page, () => document.getElementById("progress").style.width === "100%", null, "progress at 100%");
    await page.click("body > button.to-top");
    await until(page, () => window.scrollY === 0, null, "the page to scroll to the top");
  },

  async themeToggleSurvivesReload(page) {
    const bg = () => getComputedStyle(document.documentElement).getPropertyValue("--bg").trim();
    assert.equal(await page.getAttribute("html", "data-theme"), "auto");
    const light = await page.evaluate(bg);
    await page.click('.topbar [id="theme-toggle"]');
    assert.equal(await page.getAttribute("html", "data-theme"), "dark");
    assert.equal(await page.evaluate(() => localStorage.getItem("kiv-theme")), "dark");
    assert.notEqual(await page.evaluate(bg), light);
    await page.reload();
    assert.equal(await page.getAttribute("html", "data-theme"), "dark");
    await page.keyboard.press("t");
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    assert.equal(await page.evaluate(() => localStorage.getItem("kiv-theme")), "light");
    assert.equal(await page.evaluate(bg), light);
  },

  async contentsToggle(page) {
    await page.click('.topbar [id="toc-toggle"]');
    assert.equal(await page.$eval("nav.toc", (n) => getComputedStyle(n).display), "none");
    await page.keyboard.press("c");
    assert.notEqual(await page.$eval("nav.toc", (n) => getComputedStyle(n).display), "none");
  },

  async copyButtonCopiesTheCode(page) {
    const btn = page.locator(".code-block .copy-code").first();
    await btn.hover();
    await btn.click();
    await until(page, () => document.querySelector(".copy-code").textContent === "Copied", null, "Copied");
    assert.equal(await btn.evaluate((b) => b.classList.contains("copied")), true);
    const code = await page.$eval(".code-block pre code", (c) => c.innerText);
    assert.match(code, /const answer = 42;/);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), code);
    await until(page, () => document.querySelector(".copy-code").textContent === "Copy", null, "Copy again");
    assert.equal(await btn.evaluate((b) => b.classList.contains("copied")), false);
  },

  async foldableCalloutsOpenAndClose(page) {
    const folded = page.locator('details.callout[data-callout="faq"]');
    assert.equal(await folded.evaluate((d) => d.open), false);
    await folded.locator("summary").click();
    assert.equal(await folded.evaluate((d) => d.open), true);
    await folded.locator("summary").click();
    assert.equal(await folded.evaluate((d) => d.open), false);
    assert.equal(await page.locator('details.callout[data-callout="tip"]').evaluate((d) => d.open), true);
  },

  async footnoteLinksJumpBothWays(page) {
    await page.click("sup.footnote-ref a");
    await until(page, () => location.hash === "#fn-note", null, "the footnote");
    await until(page, () => {
      const r = document.getElementById("fn-note").getBoundingClientRect();
      return r.top >= 0 && r.top < innerHeight;
    }, null, "the footnote in view");
    await page.click("#fn-note a.footnote-backref");
    await until(page, () => location.hash === "#fnref-note", null, "the reference");
    await until(page, () => {
      const r = document.getElementById("fnref-note").getBoundingClientRect();
      return r.top >= 0 && r.top < innerHeight;
    }, null, "the reference in view");
  },

  async mathAndHighlightedCodeCarryTheirClasses(page) {
    assert.ok(await page.$(".math.math-inline .frac .frac-num"));
    assert.ok(await page.$(".math.math-display .sqrt"));
    assert.ok(await page.$(".code-block .code-lang"));
    assert.ok(await page.$("code.language-js .tok-kw"));
    assert.ok(await page.$("code.language-js .tok-num"));
    assert.ok(await page.$("code.language-js .tok-com"));
    // Token colours come from the palette.
    const kw = await page.$eval("code.language-js .tok-kw", (e) => getComputedStyle(e).color);
    const plain = await page.$eval("code.language-js", (e) => getComputedStyle(e).color);
    assert.notEqual(kw, plain);
  },

  async javascriptLinkIsBlocked(page) {
    const link = page.locator("a", { hasText: "bad link" });
    assert.equal(await link.getAttribute("href"), "#blocked-url");
    let dialog = false;
    page.on("dialog", (d) => {
      dialog = true;
      d.dismiss();
    });
    const before = page.url().split("#")[0];
    await link.click();
    assert.equal(page.url().split("#")[0], before);
    assert.equal(dialog, false);
  },
};

async function main() {
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
  const failures = [];
  const url = exportPage("page", fs.readFileSync(path.join(__dirname, "page.md"), "utf8"));

  async function withPage(name, fn, { url: target = url, init } = {}) {
    const context = await browser.newContext({ colorScheme: "light", viewport: { width: 1280, height: 800 } });
    await context.grantPermissions(["clipboard-read", "clipboard-write"]).catch(() => {});
    if (init) await context.addInitScript(init);
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push("page error: " + e.message));
    page.on("console", (m) => {
      if (m.type() === "error") problems.push("console error: " + m.text());
    });
    page.on("request", (r) => {
      if (r.url().split("#")[0] !== target.split("#")[0]) problems.push("request: " + r.url());
    });
    try {
      await page.goto(target);
      await fn(page);
      assert.deepEqual(problems, []);
      console.log("ok   " + name);
    } catch (e) {
      failures.push(name);
      console.log("FAIL " + name + "\n     " + String(e.message || e).split("\n").join("\n     "));
    } finally {
      await context.close();
    }
  }

  for (const [name, fn] of Object.entries(checks)) await withPage(name, fn);

  // Storage that refuses every access: the page still works.
  await withPage("storageErrorsAreIgnored", async (page) => {
    await page.click('.topbar [id="theme-toggle"]');
    assert.equal(await page.getAttribute("html", "data-theme"), "dark");
  }, {
    init: () => {
      Object.defineProperty(window, "localStorage", { get() { throw new DOMException("denied", "SecurityError"); } });
    },
  });

  // A fragment that does not decode and a page with one heading only.
  const single = exportPage("single", "## Only %zz heading\n\n[x](#%E0%A4%A)\n");
  await withPage("oddFragmentsAndNoContents", async (page) => {
    assert.equal(await page.$("nav.toc"), null);
    assert.equal(await page.getAttribute("body", "class"), "no-toc");
    await page.click("a >> text=x");
    await page.evaluate(() => window.dispatchEvent(new Event("scroll")));
  }, { url: single + "#%E0%A4%A" });

  // A page is made to be shared: no comment and no folder above the vault.
  fs.mkdirSync(path.join(work, "vault", ".obsidian"), { recursive: true });
  fs.mkdirSync(path.join(work, "vault", "notes"), { recursive: true });
  const privateMd = path.join(work, "vault", "notes", "private.md");
  fs.writeFileSync(privateMd, "# Private\n\nshown %%inline secret%% text\n\n%%\nblock secret\n%%\n\n| a |\n|---|\n| %%cell secret%% |\n");
  const privateHtml = path.join(work, "private.html");
  execFileSync(kiv, ["--export", privateHtml, privateMd], { stdio: ["ignore", "ignore", "pipe"] });
  await withPage("noCommentsAndNoAbsolutePath", async (page) => {
    assert.equal(await page.textContent(".doc-path"), "notes/private.md");
    assert.match(await page.textContent("article"), /shown\s+text/);
    for (const source of [await page.content(), fs.readFileSync(privateHtml, "utf8")]) {
      assert.equal(source.includes("secret"), false, "comment text in the page");
      assert.equal(source.includes(work), false, "the absolute path in the page");
    }
  }, { url: "file://" + privateHtml });

  await browser.close();
  if (failures.length) {
    console.log(failures.length + " check(s) failed");
    process.exit(1);
  }
  console.log("all checks passed");
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
