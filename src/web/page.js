(function () {
  "use strict";
  var KEY = "kiv-theme";
  var doc = document;
  var root = doc.documentElement;

  // Storage may be missing or refuse access (file pages, private windows).
  function load() {
    try {
      return window.localStorage.getItem(KEY);
    } catch (e) {
      return null;
    }
  }
  function store(value) {
    try {
      window.localStorage.setItem(KEY, value);
    } catch (e) {}
  }

  var saved = load();
  if (saved === "light" || saved === "dark") root.setAttribute("data-theme", saved);

  // The page's own parts are found by where they stand, never by id alone:
  // a heading of the document may carry the same id ("to-top", "toc").
  function own(selector) {
    return doc.querySelector(selector);
  }
  var article = own("main.content > article.markdown-body");
  var toc = own(".layout > nav.toc");
  var progress = own("body > div.progress");
  var toTop = own("body > button.to-top");
  var themeBtn = own('.topbar [id="theme-toggle"]');
  var tocBtn = own('.topbar [id="toc-toggle"]');
  var printBtn = own('.topbar [id="print-btn"]');

  function effectiveTheme() {
    var t = root.getAttribute("data-theme");
    if (t === "light" || t === "dark") return t;
    return window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
  }
  function toggleTheme() {
    var next = effectiveTheme() === "dark" ? "light" : "dark";
    root.setAttribute("data-theme", next);
    store(next);
  }
  function toggleToc() {
    if (toc) toc.classList.toggle("hidden");
  }
  function print() {
    window.print();
  }
  function scrollTo(y) {
    window.scrollTo({ top: y, behavior: "smooth" });
  }

  if (themeBtn) themeBtn.addEventListener("click", toggleTheme);
  if (tocBtn) tocBtn.addEventListener("click", toggleToc);
  if (printBtn) printBtn.addEventListener("click", print);
  if (toTop) toTop.addEventListener("click", function () {
    scrollTo(0);
  });

  // Headings of the document by id, the first of each id winning.
  var headings = {};
  if (article) {
    var hs = article.querySelectorAll("h1[id], h2[id], h3[id], h4[id], h5[id], h6[id]");
    for (var i = 0; i < hs.length; i++) {
      if (!Object.prototype.hasOwnProperty.call(headings, hs[i].id)) headings[hs[i].id] = hs[i];
    }
  }
  function decode(fragment) {
    try {
      return decodeURIComponent(fragment);
    } catch (e) {
      return fragment;
    }
  }

  // Scroll spy over the headings the contents list names.
  var spy = [];
  if (toc) {
    var links = toc.querySelectorAll("a[href^='#']");
    for (var j = 0; j < links.length; j++) {
      var id = decode(links[j].getAttribute("href").slice(1));
      var h = Object.prototype.hasOwnProperty.call(headings, id) ? headings[id] : null;
      if (!h) continue;
      spy.push({ link: links[j], heading: h });
      links[j].addEventListener("click", function (h) {
        return function (ev) {
          if (ev.button !== 0 || ev.ctrlKey || ev.metaKey || ev.shiftKey || ev.altKey) return;
          ev.preventDefault();
          h.scrollIntoView({ behavior: "smooth", block: "start" });
          try {
            history.replaceState(null, "", "#" + encodeURIComponent(h.id));
          } catch (e) {}
        };
      }(h));
    }
  }
  var current = null;
  function updateSpy() {
    if (!spy.length) return;
    var pick = spy[0];
    for (var k = 0; k < spy.length; k++) {
      if (spy[k].heading.getBoundingClientRect().top <= 90) pick = spy[k];
      else break;
    }
    if (pick === current) return;
    for (var m = 0; m < spy.length; m++) spy[m].link.classList.toggle("active", spy[m] === pick);
    current = pick;
  }

  function onScroll() {
    var y = window.pageYOffset || root.scrollTop || 0;
    var max = root.scrollHeight - root.clientHeight;
    if (progress) progress.style.width = (max > 0 ? Math.min(100, (y / max) * 100) : 0) + "%";
    if (toTop) toTop.classList.toggle("visible", y > 600);
    updateSpy();
  }
  var pending = false;
  window.addEventListener(
    "scroll",
    function () {
      if (pending) return;
      pending = true;
      window.requestAnimationFrame(function () {
        pending = false;
        onScroll();
      });
    },
    { passive: true }
  );
  window.addEventListener("resize", onScroll, { passive: true });
  onScroll();

  // Copy buttons of code blocks.
  function copyText(text) {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      return navigator.clipboard.writeText(text).catch(function () {
        return legacyCopy(text);
      });
    }
    return legacyCopy(text);
  }
  function legacyCopy(text) {
    return new Promise(function (resolve, reject) {
      var area = doc.createElement("textarea");
      area.value = text;
      area.setAttribute("readonly", "");
      area.style.position = "fixed";
      area.style.top = "-1000px";
      area.style.opacity = "0";
      doc.body.appendChild(area);
      area.select();
      var ok = false;
      try {
        ok = doc.execCommand("copy");
      } catch (e) {}
      doc.body.removeChild(area);
      if (ok) resolve();
      else reject(new Error("copy refused"));
    });
  }
  var buttons = doc.querySelectorAll(".code-block .copy-code");
  for (var b = 0; b < buttons.length; b++) {
    buttons[b].addEventListener("click", function (ev) {
      var btn = ev.currentTarget;
      var block = btn.closest(".code-block");
      var code = block && block.querySelector("pre code, pre");
      if (!code) return;
      copyText(code.innerText).then(
        function () {
          btn.textContent = "Copied";
          btn.classList.add("copied");
          clearTimeout(btn.kivTimer);
          btn.kivTimer = setTimeout(function () {
            btn.textContent = "Copy";
            btn.classList.remove("copied");
          }, 1600);
        },
        function () {}
      );
    });
  }

  // Keys.
  doc.addEventListener("keydown", function (ev) {
    if (ev.ctrlKey || ev.metaKey || ev.altKey || ev.defaultPrevented) return;
    var t = ev.target;
    var tag = t && t.tagName ? t.tagName.toLowerCase() : "";
    if (tag === "input" || tag === "textarea" || tag === "select" || (t && t.isContentEditable)) return;
    switch (ev.key) {
      case "t":
        toggleTheme();
        break;
      case "c":
        toggleToc();
        break;
      case "p":
        print();
        break;
      case "g":
        scrollTo(0);
        break;
      case "G":
        scrollTo(root.scrollHeight);
        break;
      default:
        return;
    }
    ev.preventDefault();
  });
})();
