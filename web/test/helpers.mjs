// SPDX-License-Identifier: BSD-2-Clause
// What the tests compare with: the programs of the native build and the C
// interface's faults (capi_faults.c), on the same bytes.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// The native build: make build's, or the one that ctest runs in.
export const build = resolve(root, process.env.BIG5CNS_BUILD ?? 'build/release');
export const packageDir = resolve(root, process.env.BIG5CNS_WEB_PACKAGE ?? 'build/web/package');
export const tarball = () => {
    const dir = dirname(packageDir);
    const names = execFileSync('sh', ['-c', 'ls big5cns-*.tgz'], { cwd: dir, encoding: 'utf8' }).trim().split('\n');
    return join(dir, names[names.length - 1]);
};

const PROGRAMS = { b2c: 'big5tocns', c2b: 'cnstobig5' };
const KINDS = { 1: 'incomplete_hanzi', 2: 'invalid_escape' };
const MESSAGES = { 'incomplete hanzi': 'incomplete_hanzi', 'invalid escape sequence': 'invalid_escape' };

/** The program's output and the kinds of the faults in its messages. */
export function program(way, input) {
    const r = spawnSync(join(build, 'bin', PROGRAMS[way]), { input, maxBuffer: 1 << 30 });
    if (r.status !== 0) throw new Error(`${PROGRAMS[way]} failed: ${r.stderr}`);
    const kinds = r.stderr
        .toString('latin1')
        .split('\n')
        .filter((l) => l)
        .map((l) => MESSAGES[l.slice(l.indexOf(': ') + 2)]);
    return { output: new Uint8Array(r.stdout.buffer, r.stdout.byteOffset, r.stdout.length), kinds };
}

let faultsProgram;

/** The faults that the C interface reports on the whole input. */
export function capiFaults(way, input) {
    if (!faultsProgram) {
        // One for each test process, since they run side by side.
        faultsProgram = join(mkdtempSync(join(tmpdir(), 'big5cns-web-')), 'capi_faults');
        execFileSync('cc', ['-O2', '-I', join(root, 'include'), join(root, 'web/test/capi_faults.c'),
            join(build, 'lib/libbig5cns.a'), '-o', faultsProgram]);
    }
    const out = execFileSync(faultsProgram, [way], { input, maxBuffer: 1 << 30, encoding: 'utf8' });
    return out
        .split('\n')
        .filter((l) => l)
        .map((l) => {
            const [kind, offset] = l.split(' ').map(Number);
            return { kind: KINDS[kind], offset };
        });
}

export const sampleBig5 = () => new Uint8Array(readFileSync(join(root, 'examples/sample.big5')));
export const sampleText = () => readFileSync(join(root, 'examples/sample.utf8.txt'), 'utf8');

export function concat(chunks) {
    const all = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
    let at = 0;
    for (const c of chunks) {
        all.set(c, at);
        at += c.length;
    }
    return all;
}

/** Runs the chunks through a TransformStream; gives its output joined. */
export async function through(stream, chunks) {
    const source = new ReadableStream({
        start(controller) {
            for (const c of chunks) controller.enqueue(c);
            controller.close();
        },
    });
    const pieces = [];
    for await (const piece of source.pipeThrough(stream)) pieces.push(piece);
    return concat(pieces);
}
