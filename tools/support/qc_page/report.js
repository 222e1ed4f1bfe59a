// The report page's timeline: lanes of the whole tape drawn on one canvas from the compact
// data in #timeline-data (see timeline_data.h), zoomable and pannable, with a readout of
// the frame or stretch under the pointer. Clicking a table row or a thumbnail moves the view.
(function () {
    'use strict';

    const data = JSON.parse(document.getElementById('timeline-data').textContent);
    const canvas = document.getElementById('timeline');
    const readout = document.getElementById('readout');
    const rangeText = document.getElementById('view-range');
    const screen = canvas.getContext('2d');
    // The lanes are drawn once per view into `scene`; pointer moves only copy it and add the cursors.
    const scene = document.createElement('canvas');
    let ctx = scene.getContext('2d');
    let sceneKey = '', colourVersion = 0;

    const VERDICTS = ['clean', 'deck-concealed', 'damaged', 'incomplete'];
    const BREAKS = ['time code break', 'time code reset', 'recording time break', 'lost frames'];
    const FLAG = { videoFull: 1, audioFull: 2, recStart: 4, recEnd: 8, tcRepeat: 16, tcJump: 32, clockJump: 64,
        unknownType: 128 };
    const GUTTER = 78;  // label column, CSS pixels
    const AXIS = 34;

    // --- the data, decoded once ----------------------------------------------------------

    const frames = Math.max(0, data.frames | 0);
    const S = data.sequences | 0, A = data.channels | 0;
    const count = data.list.length;
    const listed = new Float64Array(count);
    for (let i = 0, n = 0; i < count; ++i) listed[i] = (n += data.list[i]);
    const bytes = function (b64) {
        const text = atob(b64), out = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) out[i] = text.charCodeAt(i);
        return out;
    };
    const left = bytes(data.left), deck = bytes(data.deck);
    const verdict = new Uint8Array(count);
    for (let i = 0; i < count; ++i) verdict[i] = data.verdict.charCodeAt(i) - 48;
    const seqMb = Math.max(1, data.sequenceMacroblocks | 0);
    const chSamples = Math.max(1, data.channelSamples | 0);

    // The first index in the sorted array `a` (or by key(i)) whose value is > x.
    const upper = function (len, key, x) {
        let lo = 0, hi = len;
        while (lo < hi) {
            const mid = (lo + hi) >> 1;
            if (key(mid) <= x) lo = mid + 1; else hi = mid;
        }
        return lo;
    };
    const listedIndex = function (n) {
        const i = upper(count, function (k) { return listed[k]; }, n) - 1;
        return i >= 0 && listed[i] === n ? i : -1;
    };

    // --- time code and recording time of any frame ------------------------------------

    const tcRate = data.tcRate === 30 ? 30 : 25;
    const tcToFrames = function (text) {
        const m = /^(\d\d):(\d\d):(\d\d)([:;])(\d\d)$/.exec(text);
        if (!m) return null;
        const h = +m[1], mi = +m[2], s = +m[3], f = +m[5], drop = m[4] === ';' && tcRate === 30;
        let n = ((h * 60 + mi) * 60 + s) * tcRate + f;
        if (drop) {
            const minutes = h * 60 + mi;
            n -= 2 * (minutes - Math.floor(minutes / 10));
        }
        return { n: n, drop: drop };
    };
    const framesToTc = function (n, drop) {
        const two = function (v) { return (v < 10 ? '0' : '') + v; };
        if (drop) {
            const day = 17982 * 6 * 24;
            n = ((n % day) + day) % day;
            const d = Math.floor(n / 17982), m = n % 17982;
            n += 18 * d + (m >= 2 ? 2 * Math.floor((m - 2) / 1798) : 0);
        } else {
            const day = tcRate * 86400;
            n = ((n % day) + day) % day;
        }
        const f = n % tcRate, s = Math.floor(n / tcRate) % 60, mi = Math.floor(n / (tcRate * 60)) % 60;
        const h = Math.floor(n / (tcRate * 3600)) % 24;
        return two(h) + ':' + two(mi) + ':' + two(s) + (drop ? ';' : ':') + two(f);
    };
    const lastAtOrBefore = function (table, n) {
        return upper(table.length, function (k) { return table[k][0]; }, n) - 1;
    };
    const timecodeAt = function (n) {
        const i = lastAtOrBefore(data.tc, n);
        if (i < 0 || data.tc[i][1] === null) return null;
        const start = tcToFrames(data.tc[i][1]);
        return start ? framesToTc(start.n + (n - data.tc[i][0]), start.drop) : data.tc[i][1];
    };
    const clockAt = function (n) {
        const i = lastAtOrBefore(data.rt, n);
        return i < 0 ? null : data.rt[i][1];
    };
    const recordingAt = function (n) {
        const i = lastAtOrBefore(data.recordings, n);
        return i >= 0 && n <= data.recordings[i][1] ? data.recordings[i] : null;
    };

    // --- lanes ---------------------------------------------------------------------------

    // Each lane: label, height, and value(i) of listed frame i (0 nothing; larger is worse).
    const lanes = [];
    const strength = function (c, whole) { return c <= 0 ? 0 : Math.min(1, 0.3 + 0.7 * Math.sqrt(c / whole)); };
    lanes.push({ label: 'whole tape', height: 8, kind: 'overview' });
    lanes.push({ label: 'recordings', height: 16, kind: 'recordings', gapBefore: 5 });
    lanes.push({ label: 'time code', height: 13, kind: 'breaks', breaks: [0, 1] });
    lanes.push({ label: 'rec. time', height: 13, kind: 'breaks', breaks: [2] });
    lanes.push({ label: 'frames', height: 12, kind: 'verdict', value: function (i) { return verdict[i]; } });
    const seqHeight = Math.max(3, Math.min(9, Math.floor(150 / Math.max(1, S))));
    for (let s = 0; s < S; ++s) {
        lanes.push({ label: 'seq ' + s, group: s === 0 ? 'video' : null, height: seqHeight, kind: 'sequence',
            value: function (i) {
                const l = left[i * S + s], d = deck[i * S + s];
                return l ? 2 + Math.min(1, l / seqMb) : d ? 1 + Math.min(1, d / seqMb) : 0;
            } });
    }
    lanes.push({ label: 'bitstream', height: 10, kind: 'bits', gapBefore: 4,
        value: function (i) { return strength(data.bits[i], seqMb * Math.max(1, S)); } });
    for (let c = 0; c < A; ++c) {
        lanes.push({ label: 'audio ' + (c + 1), height: 8, kind: 'audio', gapBefore: c === 0 ? 4 : 0,
            value: function (i) { return strength(data.audio[i * A + c], chSamples); } });
    }
    lanes.push({ label: 'transfer', height: 12, kind: 'lost', gapBefore: 4, breaks: [3],
        value: function (i) { return data.blocks[i] > 0 ? strength(data.blocks[i], 150 * Math.max(1, S)) :
            verdict[i] === 3 ? 0.3 : 0; } });
    let y = 6;
    lanes.forEach(function (l) { y += l.gapBefore || 0; l.y = y; y += l.height + 1; });
    const plotBottom = y;
    canvas.style.height = (plotBottom + AXIS) + 'px';

    // --- colours (from the page's CSS, light or dark) -----------------------------------

    let colours = {};
    const readColours = function () {
        const css = getComputedStyle(document.documentElement);
        ['--c-left', '--c-deck', '--c-bits', '--c-audio', '--c-lost', '--c-tc', '--c-reset', '--c-clock', '--c-rec',
            '--c-cursor', '--v1', '--v2', '--v3', '--ink', '--muted', '--rule', '--band', '--panel']
            .forEach(function (name) { colours[name.slice(2)] = css.getPropertyValue(name).trim() || '#888888'; });
        ++colourVersion;
    };
    const withAlpha = function (hex, a) {
        const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
        if (!m) return hex;
        return 'rgba(' + parseInt(m[1], 16) + ',' + parseInt(m[2], 16) + ',' + parseInt(m[3], 16) + ',' + a + ')';
    };
    const laneColour = function (lane, v) {
        if (lane.kind === 'verdict') return colours['v' + Math.round(v)];
        if (lane.kind === 'sequence')
            return v >= 2 ? withAlpha(colours['c-left'], 0.35 + 0.65 * (v - 2)) :
                withAlpha(colours['c-deck'], 0.35 + 0.65 * (v - 1));
        const base = { bits: 'c-bits', audio: 'c-audio', lost: 'c-lost' }[lane.kind];
        return withAlpha(colours[base], 0.35 + 0.65 * v);
    };

    // --- the view --------------------------------------------------------------------

    const view = { start: 0, span: Math.max(1, frames) };
    let plotWidth = 1, hover = null, pinned = null;
    const minSpan = Math.min(Math.max(1, frames), 20);
    const clampView = function () {
        view.span = Math.max(minSpan, Math.min(Math.max(1, frames), view.span));
        view.start = Math.max(0, Math.min(Math.max(0, frames - view.span), view.start));
    };
    const xOf = function (n) { return GUTTER + (n - view.start) / view.span * plotWidth; };
    const frameAt = function (x) { return view.start + (x - GUTTER) / plotWidth * view.span; };
    const number = function (v) { return Math.round(v).toLocaleString('en-US'); };

    // Per lane, the worst value in each pixel column of the view.
    const columns = function () {
        const w = plotWidth, out = lanes.map(function (l) { return l.value ? new Float32Array(w) : null; });
        const first = upper(count, function (k) { return listed[k]; }, view.start - 1);
        const end = view.start + view.span;
        for (let i = first; i < count && listed[i] < end; ++i) {
            const x0 = Math.max(0, Math.floor((listed[i] - view.start) / view.span * w));
            const x1 = Math.min(w, Math.max(x0 + 1, Math.floor((listed[i] + 1 - view.start) / view.span * w)));
            for (let l = 0; l < lanes.length; ++l) {
                if (!out[l]) continue;
                const v = lanes[l].value(i);
                if (v <= 0) continue;
                const col = out[l];
                for (let x = x0; x < x1; ++x) if (v > col[x]) col[x] = v;
            }
        }
        return out;
    };

    const drawLanes = function () {
        const cols = columns();
        for (let l = 0; l < lanes.length; ++l) {
            const lane = lanes[l], col = cols[l];
            ctx.fillStyle = colours.band;
            ctx.fillRect(GUTTER, lane.y, plotWidth, lane.height);
            if (!col) continue;
            for (let x = 0; x < plotWidth;) {
                const v = col[x];
                let e = x + 1;
                while (e < plotWidth && col[e] === v) ++e;
                if (v > 0) {
                    ctx.fillStyle = laneColour(lane, v);
                    ctx.fillRect(GUTTER + x, lane.y, e - x, lane.height);
                }
                x = e;
            }
        }
    };

    const drawRecordings = function (lane) {
        data.recordings.forEach(function (r, k) {
            const x0 = Math.max(GUTTER, xOf(r[0])), x1 = Math.min(GUTTER + plotWidth, xOf(r[1] + 1));
            if (x1 <= x0) return;
            ctx.fillStyle = withAlpha(colours.muted, k % 2 ? 0.22 : 0.38);
            ctx.fillRect(x0, lane.y, Math.max(1, x1 - x0 - 1), lane.height);
            if (x1 - x0 > 34) {
                ctx.fillStyle = colours.ink;
                ctx.font = '11px system-ui, sans-serif';
                ctx.textBaseline = 'middle';
                ctx.fillText('#' + r[3], x0 + 4, lane.y + lane.height / 2 + 1);
            }
        });
        // Start and end markers: a bar at the frame's edge.
        ctx.fillStyle = colours.ink;
        const first = upper(count, function (k) { return listed[k]; }, view.start - 1);
        for (let i = first; i < count && listed[i] < view.start + view.span; ++i) {
            const f = data.flags[i];
            if (f & FLAG.recStart) ctx.fillRect(Math.round(xOf(listed[i])), lane.y, 2, lane.height);
            if (f & FLAG.recEnd) ctx.fillRect(Math.round(xOf(listed[i] + 1)) - 2, lane.y, 2, lane.height);
        }
    };

    const marker = function (kind, x, lane) {
        const top = lane.y + 1, h = lane.height - 2, mid = x;
        ctx.beginPath();
        if (kind === 0) { ctx.moveTo(mid - 5, top); ctx.lineTo(mid + 5, top); ctx.lineTo(mid, top + h); }
        else if (kind === 1) { ctx.moveTo(mid, top); ctx.lineTo(mid + 5, top + h / 2); ctx.lineTo(mid, top + h);
            ctx.lineTo(mid - 5, top + h / 2); }
        else if (kind === 2) { ctx.rect(mid - 4, top + 2, 8, h - 4); }
        else { ctx.moveTo(mid - 5, top + h); ctx.lineTo(mid + 5, top + h); ctx.lineTo(mid, top); }
        ctx.closePath();
        ctx.fill();
    };

    // Break markers on the lanes that show them; lost frames also cut through every lane.
    const drawBreaks = function () {
        const names = ['c-tc', 'c-reset', 'c-clock', 'c-lost'];
        lanes.forEach(function (lane) {
            if (!lane.breaks) return;
            const lastX = [-10, -10, -10, -10];
            data.breaks.forEach(function (b) {
                const kind = b[1];
                if (lane.breaks.indexOf(kind) < 0 || b[0] < view.start || b[0] > view.start + view.span) return;
                const x = Math.round(xOf(b[0]));
                if (x - lastX[kind] < 3) return;  // one marker of a kind per few pixels
                lastX[kind] = x;
                if (kind === 3) {
                    ctx.fillStyle = withAlpha(colours['c-lost'], 0.75);
                    ctx.fillRect(x - 1, lanes[1].y, 2, plotBottom - lanes[1].y);
                }
                ctx.fillStyle = colours[names[kind]];
                marker(kind, x, lane);
            });
        });
    };

    // The whole tape in one strip, worst frame verdict per column, and where the view is.
    const drawOverview = function (lane) {
        const w = plotWidth, col = new Uint8Array(w);
        for (let i = 0; i < count; ++i) {
            const x = Math.min(w - 1, Math.floor(listed[i] / Math.max(1, frames) * w));
            if (verdict[i] > col[x]) col[x] = verdict[i];
        }
        for (let x = 0; x < w; ++x) {
            if (!col[x]) continue;
            ctx.fillStyle = colours['v' + col[x]];
            ctx.fillRect(GUTTER + x, lane.y, 1, lane.height);
        }
        if (view.span >= frames) return;
        const x0 = GUTTER + view.start / frames * w, x1 = GUTTER + (view.start + view.span) / frames * w;
        ctx.strokeStyle = colours.ink;
        ctx.lineWidth = 1.5;
        ctx.strokeRect(x0, lane.y - 1.5, Math.max(2, x1 - x0), lane.height + 3);
    };

    const drawLabels = function () {
        ctx.font = '10px system-ui, sans-serif';
        ctx.textBaseline = 'middle';
        ctx.fillStyle = colours.muted;
        const every = seqHeight >= 8 ? 1 : Math.ceil(9 / seqHeight);
        lanes.forEach(function (l) {
            const isSeq = l.kind === 'sequence';
            const s = isSeq ? +l.label.slice(4) : 0;
            if (isSeq && s % every) return;
            ctx.fillText(isSeq && seqHeight < 8 ? String(s) : l.label, isSeq ? 40 : 4, l.y + l.height / 2 + 0.5);
            if (l.group) ctx.fillText(l.group, 4, l.y + l.height / 2 + 0.5);
        });
    };

    // Ticks at round steps of tape time (frames, seconds, minutes, hours) at least 110 pixels apart.
    const tickStep = function () {
        const r = tcRate, steps = [1, 2, 5, 10, r, 2 * r, 5 * r, 10 * r, 30 * r, 60 * r, 120 * r, 300 * r, 600 * r,
            900 * r, 1800 * r, 3600 * r, 7200 * r];
        for (const s of steps) if (s / view.span * plotWidth >= 110) return s;
        return steps[steps.length - 1];
    };
    const elapsed = function (n) {
        const t = Math.floor(n * data.frameSeconds), two = function (v) { return (v < 10 ? '0' : '') + v; };
        return Math.floor(t / 3600) + ':' + two(Math.floor(t / 60) % 60) + ':' + two(t % 60);
    };
    const drawAxis = function () {
        const step = tickStep();
        ctx.font = '11px system-ui, sans-serif';
        ctx.textBaseline = 'top';
        for (let n = Math.ceil(view.start / step) * step; n <= view.start + view.span; n += step) {
            const x = Math.round(xOf(n)) + 0.5;
            ctx.fillStyle = colours.rule;
            ctx.fillRect(x, 4, 1, plotBottom - 4);
            ctx.fillStyle = colours.muted;
            ctx.fillRect(x, plotBottom, 1, 5);
            const tc = timecodeAt(n);
            const align = x < GUTTER + 40 ? 'left' : x > GUTTER + plotWidth - 40 ? 'right' : 'center';
            ctx.textAlign = align;
            ctx.fillStyle = colours.ink;
            ctx.fillText(number(n), x, plotBottom + 6);
            ctx.fillStyle = colours.muted;
            ctx.fillText(tc || elapsed(n), x, plotBottom + 19);
        }
        ctx.textAlign = 'left';
    };

    const drawCursor = function (n, solid) {
        if (n === null) return;
        const x0 = xOf(Math.floor(n)), w = Math.max(1, xOf(Math.floor(n) + 1) - x0);
        const ink = colours['c-cursor'].length === 7 ? colours['c-cursor'] : '#000000';
        ctx.fillStyle = withAlpha(ink, solid ? 0.9 : 0.45);
        ctx.fillRect(Math.round(x0) - (w < 2 ? 1 : 0), 2, w < 2 ? 2 : w, plotBottom);
    };

    const draw = function () {
        const dpr = window.devicePixelRatio || 1, cssWidth = canvas.clientWidth || 800;
        plotWidth = Math.max(50, cssWidth - GUTTER - 12);
        clampView();
        const w = Math.round(cssWidth * dpr), h = Math.round((plotBottom + AXIS) * dpr);
        const key = [view.start, view.span, w, h, colourVersion].join();
        if (key !== sceneKey) {
            sceneKey = key;
            scene.width = w;
            scene.height = h;
            ctx = scene.getContext('2d');
            ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
            ctx.fillStyle = colours.panel;
            ctx.fillRect(0, 0, cssWidth, plotBottom + AXIS);
            drawLanes();
            drawAxis();
            drawOverview(lanes[0]);
            drawRecordings(lanes[1]);
            drawBreaks();
            drawLabels();
        }
        if (canvas.width !== w || canvas.height !== h) canvas.width = w, canvas.height = h;
        screen.setTransform(1, 0, 0, 1, 0, 0);
        screen.drawImage(scene, 0, 0);
        screen.setTransform(dpr, 0, 0, dpr, 0, 0);
        ctx = screen;
        drawCursor(pinned, true);
        if (hover !== null && hover !== pinned) drawCursor(hover, false);
        const first = Math.floor(view.start), last = Math.ceil(Math.min(frames, view.start + view.span)) - 1;
        const times = frames / view.span;
        const zoom = view.span < frames ? ' (' + times.toFixed(times < 10 ? 1 : 0) + '×)' : '';
        rangeText.textContent = frames ?
            'frames ' + number(first) + '–' + number(last) + ' of ' + number(frames) + zoom : '';
    };

    // --- the readout -------------------------------------------------------------------

    const esc = function (s) {
        return String(s).replace(/[&<>"']/g, function (c) {
            return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
        });
    };
    const SEP = '<span class="sep">·</span>';

    const frameProblems = function (i) {
        const out = [];
        let leftSum = 0, deckSum = 0;
        const where = [];
        for (let s = 0; s < S; ++s) {
            const l = left[i * S + s], d = deck[i * S + s];
            leftSum += l;
            deckSum += d;
            if (l) where.push('seq ' + s + ': ' + l);
        }
        if (leftSum) out.push('<b>' + number(leftSum) + '</b> macroblocks left out (' + where.join(', ') + ')');
        if (deckSum) out.push(number(deckSum) + ' concealed by the deck');
        if (data.flags[i] & FLAG.videoFull) out.push('picture wholly concealed');
        if (data.bits[i]) out.push(number(data.bits[i]) + ' bitstream errors');
        for (let c = 0; c < A; ++c)
            if (data.audio[i * A + c])
                out.push('audio ' + (c + 1) + ': ' + number(data.audio[i * A + c]) + ' error samples');
        if (data.flags[i] & FLAG.audioFull) out.push('sound wholly concealed');
        if (data.blocks[i]) out.push(number(data.blocks[i]) + ' blocks missing, repeated or with a wrong ID');
        if (data.flags[i] & FLAG.tcRepeat) out.push('time code repeated');
        if (data.flags[i] & FLAG.tcJump) out.push('time code not consecutive');
        if (data.flags[i] & FLAG.clockJump) out.push('recording time jumps');
        if (data.flags[i] & FLAG.recStart) out.push('recording start marker');
        if (data.flags[i] & FLAG.recEnd) out.push('recording end marker');
        if (data.flags[i] & FLAG.unknownType) out.push('type unknown');
        const packs = [];
        for (let p = 0; p < data.packNames.length; ++p) if (data.packs[i] & (1 << p)) packs.push(data.packNames[p]);
        if (packs.length) out.push('missing packs: ' + packs.join(', '));
        return out;
    };

    const breaksIn = function (a, b) {
        return data.breaks.filter(function (x) { return x[0] >= a && x[0] <= b; }).map(function (x) {
            let t = BREAKS[x[1]];
            if (x[1] === 3) t += ' (' + number(x[4]) + ' before this frame)';
            else if (x[2] !== null || x[3] !== null)
                t += ' ' + (x[2] === null ? '—' : x[2]) + ' → ' + (x[3] === null ? '—' : x[3]);
            return esc(t);
        });
    };

    const describeFrame = function (n) {
        const i = listedIndex(n), tc = timecodeAt(n), clock = clockAt(n), rec = recordingAt(n);
        let html = '<b>frame ' + number(n) + '</b>' + SEP + 'time code <b>' + esc(tc || '—') + '</b>';
        if (clock) html += SEP + 'recorded ' + esc(clock);
        if (rec) html += SEP + 'recording #' + rec[3];
        const v = i >= 0 ? verdict[i] : 0;
        html += SEP + '<span class="badge v' + v + '">' + VERDICTS[v] + '</span>';
        const problems = (i >= 0 ? frameProblems(i) : []).concat(breaksIn(n, n));
        html += '<br>' + (problems.length ? problems.join(SEP) : 'nothing to report');
        return html;
    };

    const describeRange = function (a, b) {
        const first = upper(count, function (k) { return listed[k]; }, a - 1);
        const byVerdict = [0, 0, 0, 0];
        let worst = -1, worstScore = 0;
        for (let i = first; i < count && listed[i] <= b; ++i) {
            ++byVerdict[verdict[i]];
            let score = data.bits[i] + data.blocks[i];
            for (let s = 0; s < S; ++s) score += left[i * S + s] + deck[i * S + s] / 4;
            if (score > worstScore) worstScore = score, worst = listed[i];
        }
        let html = '<b>frames ' + number(a) + '–' + number(b) + '</b> (' + number(b - a + 1) + ')' + SEP +
            'time code ' + esc(timecodeAt(a) || '—') + ' → ' + esc(timecodeAt(b) || '—') + '<br>';
        const parts = [];
        for (let v = 3; v >= 1; --v) if (byVerdict[v]) parts.push(number(byVerdict[v]) + ' ' + VERDICTS[v]);
        html += parts.length ? parts.join(', ') : 'all clean';
        if (worst >= 0) html += SEP + 'worst: frame ' + number(worst);
        const br = breaksIn(a, b);
        if (br.length)
            html += SEP + br.length + ' break' + (br.length > 1 ? 's' : '') + ': ' + br.slice(0, 3).join(', ') +
                (br.length > 3 ? ', …' : '');
        html += SEP + '<span class="hint">zoom in for single frames</span>';
        return { html: html, worst: worst };
    };

    // What the pointer covers at x: one frame, or the frames of one pixel column.
    const under = function (x) {
        const a = Math.max(0, Math.floor(frameAt(x)));
        const b = Math.min(frames - 1, Math.max(a, Math.ceil(frameAt(x + 1)) - 1));
        return { a: Math.min(a, frames - 1), b: b };
    };
    const showReadout = function (x) {
        if (x === null) {
            readout.innerHTML = pinned !== null ? describeFrame(pinned) :
                'Point at the timeline for a frame’s story.';
            return;
        }
        const u = under(x);
        readout.innerHTML = u.a === u.b ? describeFrame(u.a) : describeRange(u.a, u.b).html;
    };

    // --- moving the view ---------------------------------------------------------------

    // Pointer and wheel events come faster than a long tape's lanes draw: one draw per frame.
    let drawPending = false;
    const requestDraw = function () {
        if (drawPending) return;
        drawPending = true;
        requestAnimationFrame(function () { drawPending = false; draw(); });
    };

    const zoomAt = function (factor, n) {
        const oldSpan = view.span;
        view.span = view.span / factor;
        clampView();
        view.start = n - (n - view.start) * (view.span / oldSpan);
        clampView();
        requestDraw();
    };
    const showFrames = function (a, b) {
        const pad = Math.max(2, (b - a + 1) * 0.1);
        view.start = a - pad;
        view.span = b - a + 1 + 2 * pad;
        clampView();
        draw();
        canvas.scrollIntoView({ block: 'nearest' });
    };
    const pin = function (n) {
        pinned = n;
        if (n < view.start || n >= view.start + view.span || view.span > 2000) showFrames(n - 200, n + 200);
        else draw();
        showReadout(null);
    };
    const canvasX = function (e) { return e.clientX - canvas.getBoundingClientRect().left; };
    let drag = null;
    canvas.addEventListener('mousedown', function (e) {
        drag = { x: e.clientX, start: view.start, moved: false };
    });
    window.addEventListener('mousemove', function (e) {
        if (!drag) return;
        const dx = e.clientX - drag.x;
        if (Math.abs(dx) > 3) drag.moved = true;
        if (!drag.moved) return;
        view.start = drag.start - dx / plotWidth * view.span;
        clampView();
        requestDraw();
    });
    window.addEventListener('mouseup', function (e) {
        if (drag && !drag.moved && e.target === canvas) {
            const x = canvasX(e);
            const y = e.clientY - canvas.getBoundingClientRect().top;
            if (x >= GUTTER && y < lanes[1].y - 2) {  // the whole-tape strip: go there
                view.start = (x - GUTTER) / plotWidth * frames - view.span / 2;
                clampView();
                draw();
            } else if (x >= GUTTER) {
                const u = under(x);
                pinned = u.a === u.b ? u.a : Math.max(u.a, describeRange(u.a, u.b).worst);
                draw();
                showReadout(u.a === u.b ? null : x);
            }
        }
        drag = null;
    });
    canvas.addEventListener('mousemove', function (e) {
        const x = canvasX(e);
        hover = x >= GUTTER && x < GUTTER + plotWidth ? Math.floor(frameAt(x)) : null;
        showReadout(hover === null ? null : x);
        requestDraw();
    });
    canvas.addEventListener('mouseleave', function () { hover = null; showReadout(null); draw(); });
    canvas.addEventListener('dblclick', function (e) { zoomAt(4, frameAt(canvasX(e))); });
    canvas.addEventListener('wheel', function (e) {
        e.preventDefault();
        if (Math.abs(e.deltaX) > Math.abs(e.deltaY)) {
            view.start += e.deltaX / plotWidth * view.span;
            clampView();
            requestDraw();
            return;
        }
        zoomAt(Math.pow(1.2, -e.deltaY / 100), frameAt(canvasX(e)));
    }, { passive: false });
    const centre = function () { return view.start + view.span / 2; };
    canvas.addEventListener('keydown', function (e) {
        const keys = {
            '+': function () { zoomAt(2, centre()); }, '=': function () { zoomAt(2, centre()); },
            '-': function () { zoomAt(0.5, centre()); }, '0': function () { view.span = frames; draw(); },
            ArrowLeft: function () { view.start -= view.span / 8; clampView(); draw(); },
            ArrowRight: function () { view.start += view.span / 8; clampView(); draw(); },
        };
        if (keys[e.key]) { keys[e.key](); e.preventDefault(); }
    });
    document.getElementById('zoom-in').addEventListener('click', function () { zoomAt(2, centre()); });
    document.getElementById('zoom-out').addEventListener('click', function () { zoomAt(0.5, centre()); });
    document.getElementById('zoom-fit').addEventListener('click', function () { view.span = frames; draw(); });

    // Table rows show their frames; links #frame=N pin a frame.
    document.querySelectorAll('tbody tr[data-first]').forEach(function (tr) {
        tr.addEventListener('click', function () {
            showFrames(+tr.dataset.first, +(tr.dataset.last || tr.dataset.first));
        });
    });
    document.querySelectorAll('tbody tr[data-frame]').forEach(function (tr) {
        tr.addEventListener('click', function (e) { if (e.target.tagName !== 'A') pin(+tr.dataset.frame); });
    });
    document.querySelectorAll('.shot img').forEach(function (img) {
        img.addEventListener('click', function () { img.classList.toggle('big'); });
    });
    // #frame=N pins frame N; #frames=A-B shows frames A to B.
    const fromHash = function () {
        const one = /^#frame=(\d+)$/.exec(location.hash), range = /^#frames=(\d+)-(\d+)$/.exec(location.hash);
        if (one && +one[1] < frames) pin(+one[1]);
        if (range && +range[1] <= +range[2]) {
            view.start = +range[1];
            view.span = +range[2] - +range[1] + 1;
            clampView();
            draw();
        }
    };
    window.addEventListener('hashchange', fromHash);

    // --- start -------------------------------------------------------------------------

    readColours();
    if (window.matchMedia)
        window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', function () {
            readColours();
            draw();
        });
    if (window.ResizeObserver) new ResizeObserver(function () { draw(); }).observe(canvas);
    else window.addEventListener('resize', draw);
    // What the script read, for checks against the report: frames per verdict, breaks, recordings.
    const byVerdict = [0, 0, 0, 0];
    for (let i = 0; i < count; ++i) ++byVerdict[verdict[i]];
    canvas.dataset.frames = frames;
    canvas.dataset.listed = count;
    canvas.dataset.deckConcealedFrames = byVerdict[1];
    canvas.dataset.damagedFrames = byVerdict[2];
    canvas.dataset.incompleteFrames = byVerdict[3];
    canvas.dataset.breaks = data.breaks.length;
    canvas.dataset.recordings = data.recordings.length;
    const started = performance.now();
    draw();
    canvas.dataset.drawMs = Math.round(performance.now() - started);
    fromHash();
    showReadout(null);
    document.documentElement.setAttribute('data-ready', '1');
})();
