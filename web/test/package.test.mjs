// SPDX-License-Identifier: BSD-2-Clause
// The tarball of npm pack installs offline in a fresh folder and works
// there, to its types; the README's examples run there as written.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { root, tarball } from './helpers.mjs';

const node = (dir, ...args) => execFileSync(process.execPath, args, { cwd: dir, encoding: 'utf8' });

describe('the installed tarball', () => {
    let dir;
    before(() => {
        dir = mkdtempSync(join(tmpdir(), 'big5cns-install-'));
        writeFileSync(join(dir, 'package.json'), JSON.stringify({ name: 'consumer', private: true, type: 'module' }));
        execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--silent', tarball()], { cwd: dir });
    });

    test('holds the module, the loaders and their types, and no more', () => {
        const listed = JSON.parse(execFileSync('npm', ['pack', '--dry-run', '--json', tarball()], {
            cwd: dir, encoding: 'utf8' }))[0].files.map((f) => f.path).sort();
        assert.deepEqual(listed, ['LICENSE', 'README.md', 'big5cns.wasm', 'core.d.ts', 'core.js',
            'index.d.ts', 'index.js', 'package.json']);
        const manifest = JSON.parse(readFileSync(join(dir, 'node_modules/big5cns/package.json'), 'utf8'));
        assert.equal(manifest.dependencies, undefined);
    });

    test('a TypeScript program type-checks against it, for a browser or Node alone, and runs', () => {
        copyFileSync(join(root, 'web/test/consumer.ts'), join(dir, 'consumer.ts'));
        for (const lib of [['ES2022', 'DOM'], ['ES2022']]) {
            writeFileSync(join(dir, 'tsconfig.json'), JSON.stringify({
                compilerOptions: {
                    target: 'ES2022', module: 'NodeNext', moduleResolution: 'NodeNext', strict: true,
                    lib, typeRoots: [join(root, 'web/node_modules/@types')], types: ['node'],
                },
                files: ['consumer.ts'],
            }));
            execFileSync(join(root, 'web/node_modules/.bin/tsc'), ['-p', '.'], { cwd: dir, encoding: 'utf8' });
        }
        assert.deepEqual(JSON.parse(node(dir, 'consumer.js')), {
            kinds: true, back: [0xa4, 0x40], text: '一', faults: [], other: true, streamFaults: [],
            again: [0xa4, 0x40], s2: [], fromModule: [0x1b, 0x24, 0x28, 0x47, 0x44, 0x21, 0x1b, 0x28, 0x42],
        });
    });

    test('the README\'s JavaScript examples run', () => {
        const readme = readFileSync(join(root, 'README.md'), 'utf8');
        const section = readme.slice(readme.indexOf('\n## In the browser and JavaScript'));
        const blocks = [...section.slice(0, section.indexOf('\n## ', 1)).matchAll(/```js\n(.*?)```/gs)];
        assert.ok(blocks.length >= 3);
        const printed = [];
        for (const [k, [, code]] of blocks.entries()) {
            writeFileSync(join(dir, `readme${k}.mjs`), code);
            printed.push(node(dir, `readme${k}.mjs`));
        }
        // What the comments say they print.
        assert.equal(printed[1], `"一\\n" [ { kind: 'invalid_escape', offset: 10 } ]\n`);
        assert.equal(printed[2], '乂\n');
    });
});
