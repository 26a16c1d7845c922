// SPDX-License-Identifier: BSD-2-Clause
// big5cns over its C interface in WebAssembly, from the bytes of
// big5cns.wasm. This module imports nothing, so that a page opened from a
// file can inline it together with the bytes of the module.
//
// The module holds no allocator: a scratch stream, the four in/out slots
// of big5cns_convert and the two buffers lie past __heap_base, laid out
// here once. Each JavaScript stream keeps its own copy of a
// big5cns_stream and brings it in for each call: a copy of a stream goes
// on as the original would, and calls never overlap, since they are
// synchronous.

export interface Fault {
    kind: 'incomplete_hanzi' | 'invalid_escape';
    /** Of the fault's first byte, from the start of the text. */
    offset: number;
}

export interface Conversion {
    output: Uint8Array;
    faults: Fault[];
}

/** A stream of bytes in one direction; faults grows as they are found. */
export interface ConversionStream extends TransformStream<Uint8Array, Uint8Array> {
    readonly faults: Fault[];
}

export interface API {
    big5ToCns(bytes: Uint8Array): Conversion;
    cnsToBig5(bytes: Uint8Array): Conversion;
    /** The CNS text stream as a string, through TextDecoder('big5'). */
    decodeCns(bytes: Uint8Array): { text: string; faults: Fault[] };
    Big5ToCnsStream: new () => ConversionStream;
    CnsToBig5Stream: new () => ConversionStream;
}

/** The bytes of big5cns.wasm, or a WebAssembly.Module compiled from them
 * (an object here, so that the types need no DOM library). */
export type ModuleSource = ArrayBuffer | ArrayBufferView | object;

// The C interface's values (big5cns.h).
const BIG5_TO_CNS = 0;
const CNS_TO_BIG5 = 1;
const OK = 0;
const OUTPUT_FULL = 1;
const FAULT = 2;
const FAULT_KINDS: { [kind: number]: Fault['kind'] } = { 1: 'incomplete_hanzi', 2: 'invalid_escape' };
const STREAM_SIZE = 96; // sizeof(big5cns_stream)

// How much input one call takes, and the room for its output: a byte of
// Big5 makes 4 bytes at most (ESC ( B before an ASCII byte), so that a
// full input buffer needs no second round.
const IN_SIZE = 1 << 18;
const OUT_SIZE = 1 << 20;

interface Exports {
    memory: WebAssembly.Memory;
    __heap_base: WebAssembly.Global;
    _initialize?: () => void;
    big5cns_init(stream: number, direction: number): number;
    big5cns_convert(stream: number, inp: number, inLeft: number, out: number, outLeft: number): number;
    big5cns_finish(stream: number, out: number, outLeft: number): number;
    // A struct comes back through a pointer given first.
    big5cns_last_fault(fault: number, stream: number): void;
}

type Direction = typeof BIG5_TO_CNS | typeof CNS_TO_BIG5;

// The bytes a call is given: a Uint8Array, or any other view or buffer,
// from this realm or another (a worker's, a frame's).
function bytesOf(bytes: unknown): Uint8Array {
    if (bytes instanceof Uint8Array) return bytes;
    if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const tag = Object.prototype.toString.call(bytes);
    if (tag === '[object ArrayBuffer]' || tag === '[object SharedArrayBuffer]')
        return new Uint8Array(bytes as ArrayBuffer);
    throw new TypeError('big5cns: expected a Uint8Array');
}

// The output of a whole conversion, in one buffer that grows as it fills,
// to the size that the input taken so far foretells: the bytes come out
// of the module's memory once, and are seldom copied again.
class Output {
    private bytes: Uint8Array;
    private size = 0;

    // Room for the first buffer of the module's output, or all if less:
    // the rest is foretold from it.
    constructor(private readonly total: number, expected: number) {
        this.bytes = new Uint8Array(Math.min(expected, OUT_SIZE));
    }

    // taken: the bytes of the input that the output so far comes from.
    put(piece: Uint8Array, taken: number) {
        const size = this.size + piece.length;
        if (size > this.bytes.length) {
            const foretold = Math.ceil((size / Math.max(taken, 1)) * this.total * 1.02);
            const grown = new Uint8Array(Math.max(foretold, size + (size >> 3), 1024));
            grown.set(this.bytes.subarray(0, this.size));
            this.bytes = grown;
        }
        this.bytes.set(piece, this.size);
        this.size = size;
    }

    // The bytes given, in a buffer of their own where much room is left.
    done(): Uint8Array {
        const used = this.bytes.subarray(0, this.size);
        return this.bytes.length - this.size > this.size / 8 ? used.slice() : used;
    }
}

class Engine {
    private readonly c: Exports;
    private readonly heap: Uint8Array;
    private readonly view: DataView;
    private readonly stream: number;
    private readonly inSlot: number; // const unsigned char* in; then size_t in_left
    private readonly outSlot: number; // unsigned char* out; then size_t out_left
    private readonly fault: number;
    private readonly inBuffer: number;
    private readonly outBuffer: number;

    constructor(exports: Exports) {
        this.c = exports;
        exports._initialize?.();
        const base = (Number(exports.__heap_base.value) + 15) & ~15;
        this.stream = base;
        this.inSlot = base + STREAM_SIZE;
        this.outSlot = this.inSlot + 8;
        this.fault = this.outSlot + 8;
        this.inBuffer = this.fault + 16;
        this.outBuffer = this.inBuffer + IN_SIZE;
        const end = this.outBuffer + OUT_SIZE;
        const memory = exports.memory;
        const page = 65536;
        if (memory.buffer.byteLength < end) memory.grow(Math.ceil((end - memory.buffer.byteLength) / page));
        // The memory grows no more, so these views stay valid.
        this.heap = new Uint8Array(memory.buffer);
        this.view = new DataView(memory.buffer);
    }

    // A new stream's state, as big5cns_init leaves it.
    start(direction: Direction): Uint8Array {
        this.check(this.c.big5cns_init(this.stream, direction));
        return this.heap.slice(this.stream, this.stream + STREAM_SIZE);
    }

    // Converts input on the stream whose state is given, and ends the text
    // if end is true, handing each piece of output to emit and each fault
    // to faults. A piece is a view of the module's memory, good until emit
    // returns. The state goes on from where it stood.
    run(
        state: Uint8Array,
        input: Uint8Array,
        end: boolean,
        emit: (piece: Uint8Array, taken: number) => void,
        faults: Fault[],
    ) {
        const { c, heap, view } = this;
        heap.set(state, this.stream);
        this.resetOutput();
        view.setUint32(this.inSlot + 4, 0, true);
        let at = 0; // where the input in the module's buffer starts
        let n = 0; // and its size
        const flush = () => {
            const given = view.getUint32(this.outSlot, true) - this.outBuffer;
            const taken = at + n - view.getUint32(this.inSlot + 4, true);
            if (given > 0) emit(heap.subarray(this.outBuffer, this.outBuffer + given), taken);
            this.resetOutput();
        };
        const answer = (status: number) => {
            if (status === OUTPUT_FULL) flush();
            else if (status === FAULT) faults.push(this.lastFault());
            else this.check(status);
        };
        for (; at < input.length; at += n) {
            n = Math.min(IN_SIZE, input.length - at);
            heap.set(input.subarray(at, at + n), this.inBuffer);
            view.setUint32(this.inSlot, this.inBuffer, true);
            view.setUint32(this.inSlot + 4, n, true);
            let status;
            while ((status = c.big5cns_convert(this.stream, this.inSlot, this.inSlot + 4, this.outSlot, this.outSlot + 4)) !== OK)
                answer(status);
        }
        n = 0;
        if (end) {
            let status;
            while ((status = c.big5cns_finish(this.stream, this.outSlot, this.outSlot + 4)) !== OK) answer(status);
        }
        flush();
        state.set(heap.subarray(this.stream, this.stream + STREAM_SIZE));
    }

    private resetOutput() {
        this.view.setUint32(this.outSlot, this.outBuffer, true);
        this.view.setUint32(this.outSlot + 4, OUT_SIZE, true);
    }

    private lastFault(): Fault {
        this.c.big5cns_last_fault(this.fault, this.stream);
        const kind = FAULT_KINDS[this.view.getInt32(this.fault, true)];
        if (!kind) throw new Error('big5cns: a fault of no known kind');
        return { kind, offset: Number(this.view.getBigUint64(this.fault + 8, true)) };
    }

    private check(status: number) {
        if (status !== OK) throw new Error(`big5cns: the library refused a call (status ${status})`);
    }
}

/** The API over an instance of big5cns.wasm, from its bytes or its compiled module. */
export async function instantiate(wasm: ModuleSource): Promise<API> {
    // An instance from a module, or a module and its instance from bytes.
    const made: WebAssembly.Instance | WebAssembly.WebAssemblyInstantiatedSource = await WebAssembly.instantiate(
        wasm as BufferSource,
        {},
    );
    const instance = 'instance' in made ? made.instance : made;
    const engine = new Engine(instance.exports as unknown as Exports);

    function convert(direction: Direction, bytes: Uint8Array): Conversion {
        const input = bytesOf(bytes);
        // Big5 text grows by its designators; the CNS stream shrinks by them.
        const output = new Output(
            input.length,
            direction === BIG5_TO_CNS ? input.length + (input.length >> 2) + 16 : input.length,
        );
        const faults: Fault[] = [];
        engine.run(engine.start(direction), input, true, (p, taken) => output.put(p, taken), faults);
        return { output: output.done(), faults };
    }

    function transformer(direction: Direction, faults: Fault[]): Transformer<Uint8Array, Uint8Array> {
        const state = engine.start(direction);
        const none = new Uint8Array(0);
        return {
            transform(chunk, controller) {
                engine.run(state, bytesOf(chunk), false, (p) => controller.enqueue(p.slice()), faults);
            },
            flush(controller) {
                engine.run(state, none, true, (p) => controller.enqueue(p.slice()), faults);
            },
        };
    }

    // The stream class of one direction.
    const streamOf = (direction: Direction) =>
        class extends TransformStream<Uint8Array, Uint8Array> implements ConversionStream {
            readonly faults: Fault[];
            constructor() {
                const faults: Fault[] = [];
                super(transformer(direction, faults));
                this.faults = faults;
            }
        };

    let big5: TextDecoder | undefined; // made when first asked for: a platform may lack Big5

    return {
        big5ToCns: (bytes) => convert(BIG5_TO_CNS, bytes),
        cnsToBig5: (bytes) => convert(CNS_TO_BIG5, bytes),
        decodeCns(bytes) {
            const { output, faults } = convert(CNS_TO_BIG5, bytes);
            big5 ??= new TextDecoder('big5');
            return { text: big5.decode(output), faults };
        },
        Big5ToCnsStream: streamOf(BIG5_TO_CNS),
        CnsToBig5Stream: streamOf(CNS_TO_BIG5),
    };
}
