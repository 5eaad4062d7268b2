// quorvel-test-llama-gguf: writes a small random-weight GGUF language model that llama.cpp loads,
// with a real tokenizer copied from one of llama.cpp's ggml-vocab-*.gguf files. The output of such
// a model is noise; it exists so tests and benchmarks run the real loading and decoding code.
//
//   quorvel-test-llama-gguf --vocab NAME --out FILE [options]
//     --vocab NAME        tokenizer file ggml-vocab-NAME.gguf from the runtime cache (or a path)
//     --embd N --layers N --ff N --heads N --kv-heads N --ctx N   model shape (small defaults)
//     --type f32|f16      tensor type of the matrices (default f32)
//     --seed N            weight seed (default 1)
//     --add-special TEXT  append TEXT to the vocabulary as a control token (repeatable)
//     --no-template       drop the tokenizer's own chat template
//     --template TEXT     set tokenizer.chat_template
//     --list-keys         print the tokenizer's keys and special tokens and exit
//     --tied              no output matrix: the token embeddings serve as output (as small Qwen
//                         models do); by default a separate output matrix is written, so the
//                         noise does not just echo the last input token
//     --keep-control      give control tokens random output rows too; by default their rows are
//                         zero, so with top-k sampling the model never ends a run early
//     --words-only        zero the output rows of every token that is not a space followed by
//                         three or more lowercase letters, so the noise reads as separate words
#include <ggml.h>
#include <gguf.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string vocab, out, type = "f32", tmpl;
    bool noTemplate = false, setTemplate = false, listKeys = false, keepControl = false, tied = false, wordsOnly = false;
    int64_t embd = 64, layers = 2, ff = 128, heads = 4, kvHeads = 2, ctx = 4096;
    uint32_t seed = 1;
    std::vector<std::string> addSpecial;
};

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "quorvel-test-llama-gguf: %s\n", message.c_str());
    std::exit(2);
}

std::string vocabPath(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    return std::string(QUORVEL_LLAMA_VOCAB_DIR) + "/ggml-vocab-" + name + ".gguf";
}

// Fast deterministic noise; a normal-ish distribution from the sum of uniforms is plenty here.
struct Noise {
    uint64_t state;
    explicit Noise(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next()
    {
        state ^= state << 13; state ^= state >> 7; state ^= state << 17;
        return uint32_t(state >> 16);
    }
    float gauss()
    {
        float s = 0;
        for (int i = 0; i < 4; ++i)
            s += float(next() & 0xFFFF) / 65535.0f;
        return (s - 2.0f) * 1.7320508f;
    }
};

void copyTokenizer(gguf_context *out, gguf_context *src, const Options &opt)
{
    gguf_set_kv(out, src);
    // keep only the tokenizer: the model's own keys are written below for the llama architecture
    for (int64_t i = gguf_get_n_kv(out) - 1; i >= 0; --i) {
        const std::string key = gguf_get_key(out, i);
        if (key.rfind("tokenizer.", 0) != 0)
            gguf_remove_key(out, key.c_str());
    }
    if (opt.noTemplate)
        gguf_remove_key(out, "tokenizer.chat_template");
    if (opt.setTemplate)
        gguf_set_val_str(out, "tokenizer.chat_template", opt.tmpl.c_str());
    if (opt.addSpecial.empty())
        return;

    const int64_t tokensKey = gguf_find_key(src, "tokenizer.ggml.tokens");
    if (tokensKey < 0)
        fail("vocabulary has no tokens");
    const size_t n = gguf_get_arr_n(src, tokensKey);
    std::vector<std::string> tokens;
    tokens.reserve(n + opt.addSpecial.size());
    for (size_t i = 0; i < n; ++i)
        tokens.emplace_back(gguf_get_arr_str(src, tokensKey, i));
    for (const auto &t : opt.addSpecial)
        tokens.push_back(t);
    std::vector<const char *> ptrs;
    for (const auto &t : tokens)
        ptrs.push_back(t.c_str());
    gguf_set_arr_str(out, "tokenizer.ggml.tokens", ptrs.data(), ptrs.size());

    const int64_t typesKey = gguf_find_key(src, "tokenizer.ggml.token_type");
    if (typesKey >= 0) {
        std::vector<int32_t> types(static_cast<const int32_t *>(gguf_get_arr_data(src, typesKey)),
                                   static_cast<const int32_t *>(gguf_get_arr_data(src, typesKey)) + n);
        types.resize(tokens.size(), 3 /* control */);
        gguf_set_arr_data(out, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, types.data(), types.size());
    }
    const int64_t scoresKey = gguf_find_key(src, "tokenizer.ggml.scores");
    if (scoresKey >= 0) {
        std::vector<float> scores(static_cast<const float *>(gguf_get_arr_data(src, scoresKey)),
                                  static_cast<const float *>(gguf_get_arr_data(src, scoresKey)) + n);
        scores.resize(tokens.size(), 0.0f);
        gguf_set_arr_data(out, "tokenizer.ggml.scores", GGUF_TYPE_FLOAT32, scores.data(), scores.size());
    }
}

void listKeys(gguf_context *src)
{
    for (int64_t i = 0; i < gguf_get_n_kv(src); ++i) {
        const char *key = gguf_get_key(src, i);
        const auto type = gguf_get_kv_type(src, i);
        if (type == GGUF_TYPE_ARRAY)
            std::printf("%s: array[%zu]\n", key, gguf_get_arr_n(src, i));
        else if (type == GGUF_TYPE_STRING)
            std::printf("%s: %.80s\n", key, gguf_get_val_str(src, i));
        else if (type == GGUF_TYPE_UINT32)
            std::printf("%s: %u\n", key, gguf_get_val_u32(src, i));
        else
            std::printf("%s: (%s)\n", key, gguf_type_name(type));
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail("missing value for " + a);
            return argv[++i];
        };
        if (a == "--vocab") opt.vocab = value();
        else if (a == "--out") opt.out = value();
        else if (a == "--type") opt.type = value();
        else if (a == "--embd") opt.embd = std::stoll(value());
        else if (a == "--layers") opt.layers = std::stoll(value());
        else if (a == "--ff") opt.ff = std::stoll(value());
        else if (a == "--heads") opt.heads = std::stoll(value());
        else if (a == "--kv-heads") opt.kvHeads = std::stoll(value());
        else if (a == "--ctx") opt.ctx = std::stoll(value());
        else if (a == "--seed") opt.seed = uint32_t(std::stoul(value()));
        else if (a == "--add-special") opt.addSpecial.push_back(value());
        else if (a == "--no-template") opt.noTemplate = true;
        else if (a == "--template") { opt.tmpl = value(); opt.setTemplate = true; }
        else if (a == "--list-keys") opt.listKeys = true;
        else if (a == "--keep-control") opt.keepControl = true;
        else if (a == "--tied") opt.tied = true;
        else if (a == "--words-only") opt.wordsOnly = true;
        else fail("unknown option " + a);
    }
    if (opt.vocab.empty() || (opt.out.empty() && !opt.listKeys))
        fail("usage: --vocab NAME --out FILE");

    gguf_init_params srcParams{true, nullptr};
    gguf_context *src = gguf_init_from_file(vocabPath(opt.vocab).c_str(), srcParams);
    if (!src)
        fail("cannot read " + vocabPath(opt.vocab));
    if (opt.listKeys) {
        listKeys(src);
        gguf_free(src);
        return 0;
    }

    gguf_context *out = gguf_init_empty();
    copyTokenizer(out, src, opt);
    const int64_t nVocab = int64_t(gguf_get_arr_n(out, gguf_find_key(out, "tokenizer.ggml.tokens")));
    gguf_free(src);

    const int64_t headDim = opt.embd / opt.heads;
    gguf_set_val_str(out, "general.architecture", "llama");
    gguf_set_val_str(out, "general.name", "quorvel random test model");
    gguf_set_val_u32(out, "general.file_type", opt.type == "f16" ? 1 : 0);
    gguf_set_val_u32(out, "llama.context_length", uint32_t(opt.ctx));
    gguf_set_val_u32(out, "llama.embedding_length", uint32_t(opt.embd));
    gguf_set_val_u32(out, "llama.block_count", uint32_t(opt.layers));
    gguf_set_val_u32(out, "llama.feed_forward_length", uint32_t(opt.ff));
    gguf_set_val_u32(out, "llama.attention.head_count", uint32_t(opt.heads));
    gguf_set_val_u32(out, "llama.attention.head_count_kv", uint32_t(opt.kvHeads));
    gguf_set_val_u32(out, "llama.rope.dimension_count", uint32_t(headDim));
    gguf_set_val_f32(out, "llama.rope.freq_base", 10000.0f);
    gguf_set_val_f32(out, "llama.attention.layer_norm_rms_epsilon", 1e-6f);
    gguf_set_val_u32(out, "llama.vocab_size", uint32_t(nVocab));

    const ggml_type matType = opt.type == "f16" ? GGML_TYPE_F16 : GGML_TYPE_F32;
    struct Spec { std::string name; int64_t ne0, ne1; bool norm; };
    std::vector<Spec> specs;
    specs.push_back({"token_embd.weight", opt.embd, nVocab, false});
    specs.push_back({"output_norm.weight", opt.embd, 1, true});
    if (!opt.tied)
        specs.push_back({"output.weight", opt.embd, nVocab, false});
    const std::string outputRows = opt.tied ? "token_embd.weight" : "output.weight";
    const int64_t kv = headDim * opt.kvHeads;
    for (int64_t l = 0; l < opt.layers; ++l) {
        const std::string p = "blk." + std::to_string(l) + ".";
        specs.push_back({p + "attn_norm.weight", opt.embd, 1, true});
        specs.push_back({p + "attn_q.weight", opt.embd, opt.embd, false});
        specs.push_back({p + "attn_k.weight", opt.embd, kv, false});
        specs.push_back({p + "attn_v.weight", opt.embd, kv, false});
        specs.push_back({p + "attn_output.weight", opt.embd, opt.embd, false});
        specs.push_back({p + "ffn_norm.weight", opt.embd, 1, true});
        specs.push_back({p + "ffn_gate.weight", opt.embd, opt.ff, false});
        specs.push_back({p + "ffn_down.weight", opt.ff, opt.embd, false});
        specs.push_back({p + "ffn_up.weight", opt.embd, opt.ff, false});
    }

    size_t bytes = 0;
    for (const auto &s : specs)
        bytes += ggml_row_size(s.norm ? GGML_TYPE_F32 : matType, s.ne0) * size_t(s.ne1) + 256;
    ggml_init_params params{bytes + ggml_tensor_overhead() * specs.size() + 1024, nullptr, false};
    ggml_context *ctx = ggml_init(params);
    if (!ctx)
        fail("out of memory");

    std::vector<bool> control(size_t(nVocab), false);
    if (const int64_t typesKey = gguf_find_key(out, "tokenizer.ggml.token_type"); typesKey >= 0 && !opt.keepControl) {
        const auto *types = static_cast<const int32_t *>(gguf_get_arr_data(out, typesKey));
        for (int64_t i = 0; i < nVocab; ++i)
            control[size_t(i)] = types[i] == 3;
    }
    if (opt.wordsOnly) {
        // A word piece: the tokenizer's space marker (BPE "Ġ" or SentencePiece "▁"), then 3+ a-z.
        const int64_t tokensKey = gguf_find_key(out, "tokenizer.ggml.tokens");
        for (int64_t i = 0; i < nVocab; ++i) {
            const std::string piece = gguf_get_arr_str(out, tokensKey, i);
            size_t at = 0;
            if (piece.rfind("\xC4\xA0", 0) == 0)
                at = 2;
            else if (piece.rfind("\xE2\x96\x81", 0) == 0)
                at = 3;
            bool word = at > 0 && piece.size() >= at + 3;
            for (size_t k = at; word && k < piece.size(); ++k)
                word = piece[k] >= 'a' && piece[k] <= 'z';
            if (!word)
                control[size_t(i)] = true;
        }
    }

    Noise noise(opt.seed);
    std::vector<float> row;
    for (const auto &s : specs) {
        ggml_tensor *t = s.norm ? ggml_new_tensor_1d(ctx, GGML_TYPE_F32, s.ne0)
                                : ggml_new_tensor_2d(ctx, matType, s.ne0, s.ne1);
        ggml_set_name(t, s.name.c_str());
        const float scale = s.name == "token_embd.weight" ? 1.0f : (s.name == "output.weight" ? 4.0f : 1.0f) / std::sqrt(float(s.ne0));
        row.resize(size_t(s.ne0));
        for (int64_t r = 0; r < s.ne1; ++r) {
            const bool zero = s.name == outputRows && control[size_t(r)];
            for (auto &v : row)
                v = s.norm ? 1.0f : (zero ? 0.0f : noise.gauss() * scale);
            char *dst = static_cast<char *>(t->data) + size_t(r) * t->nb[1];
            if (t->type == GGML_TYPE_F16)
                ggml_fp32_to_fp16_row(row.data(), reinterpret_cast<ggml_fp16_t *>(dst), s.ne0);
            else
                std::memcpy(dst, row.data(), row.size() * sizeof(float));
        }
        gguf_add_tensor(out, t);
    }

    const std::string tmp = opt.out + ".part";
    if (!gguf_write_to_file(out, tmp.c_str(), false))
        fail("cannot write " + opt.out);
    if (std::rename(tmp.c_str(), opt.out.c_str()) != 0)
        fail("cannot rename to " + opt.out);
    ggml_free(ctx);
    gguf_free(out);
    std::printf("%s\n", opt.out.c_str());
    return 0;
}
