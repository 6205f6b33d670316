<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>tormel::About</name>
    <message>
        <source>On-screen Russian keyboard and romanizer (ALA-LC).</source>
        <translation>ロシア語のスクリーンキーボードと翻字ツール（ALA-LC 方式）</translation>
    </message>
    <message>
        <source>Built with Qt %1, used under the GNU Lesser General Public License version 3.</source>
        <translation>Qt %1 を GNU 劣等一般公衆利用許諾書（LGPL）第 3 版のもとで使用しています。</translation>
    </message>
    <message>
        <source>Bundled material</source>
        <translation>同梱物のライセンス</translation>
    </message>
    <message>
        <source>None.</source>
        <translation>ありません。</translation>
    </message>
    <message>
        <source>About Tormel</source>
        <translation>Tormel について</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>Qt について</translation>
    </message>
    <message>
        <source>Proprietary, all rights reserved</source>
        <translation>独自ライセンス（すべての権利は著作権者が保有します）</translation>
    </message>
    <message>
        <source>Licence: %1</source>
        <translation>ライセンス：%1</translation>
    </message>
</context>
<context>
    <name>tormel::Check</name>
    <message>
        <source>Latin %1 (%2) in a Cyrillic word: it stays &quot;%3&quot; in the romanization</source>
        <translation>キリル文字の語の中にラテン文字 %1 (%2) があります。翻字では「%3」のままになります</translation>
    </message>
    <message>
        <source>Cyrillic %1 (%2) in a Latin word: it becomes &quot;%3&quot; in the romanization</source>
        <translation>ラテン文字の語の中にキリル文字 %1 (%2) があります。翻字では「%3」になります</translation>
    </message>
    <message>
        <source>Cyrillic %1 (%2) has no romanization in this output form: it stays Cyrillic</source>
        <translation>キリル文字 %1 (%2) はこの出力形式では翻字されず、キリル文字のまま残ります</translation>
    </message>
    <message>
        <source>Cyrillic %1 (%2) in &quot;%4&quot;, which reads as a Roman numeral: it becomes &quot;%3&quot; in the romanization</source>
        <translation>ローマ数字と読める「%4」の中にキリル文字 %1 (%2) があります。翻字では「%3」になります</translation>
    </message>
    <message>
        <source>Cyrillic %1 (%2) left in the romanization</source>
        <translation>翻字結果にキリル文字 %1 (%2) が残っています</translation>
    </message>
    <message>
        <source>&quot;%4&quot; looks %5: the %6 table may romanize it wrong</source>
        <translation>「%4」は%5のようです。%6の表では正しく翻字されないことがあります</translation>
    </message>
</context>
<context>
    <name>tormel::FieldLinesActions</name>
    <message>
        <source>Copy as field and 880</source>
        <translation>フィールドと880としてコピー</translation>
    </message>
    <message>
        <source>The Cyrillic box holds no MARC field lines: every line must be a field, as in =245  10$a… or as Connexion shows it</source>
        <translation>キリル文字の欄にMARCのフィールド行がありません。どの行も =245  10$a… のように、または Connexion の表示のようにフィールドである必要があります</translation>
    </message>
    <message>
        <source>No field of the title, name, edition, imprint, series or subject tags holds Cyrillic without a linked 880</source>
        <translation>タイトル・名前・版・出版・シリーズ・件名のタグのフィールドに、880とリンクされていないキリル文字がありません</translation>
    </message>
    <message>
        <source>Copy the romanized fields, each with its Cyrillic original in a linked 880 field</source>
        <translation>翻字したフィールドを、キリル文字の原文を収めたリンク付きの880フィールドとともにコピーします</translation>
    </message>
    <message>
        <source>Check the headings against their authority records: %1</source>
        <translation>標目を典拠レコードと照合してください: %1</translation>
    </message>
</context>
<context>
    <name>tormel::Form1</name>
    <message>
        <source>Private-use characters (default)</source>
        <translation>外字（私用領域の文字、既定）</translation>
    </message>
    <message>
        <source>private use</source>
        <translation>外字</translation>
    </message>
    <message>
        <source>LC / MARC 21: one tie (U+0361), decomposed marks</source>
        <translation>LC / MARC 21：合字記号 1 つ（U+0361）、分解した結合文字</translation>
    </message>
    <message>
        <source>LC / MARC 21</source>
        <translation>LC / MARC 21</translation>
    </message>
    <message>
        <source>Tie halves (U+FE20/U+FE21), as OCLC records carry them</source>
        <translation>分割合字記号（U+FE20/U+FE21）、OCLC のレコードの形</translation>
    </message>
    <message>
        <source>tie halves</source>
        <translation>分割合字記号</translation>
    </message>
    <message>
        <source>Precomposed: ë ĭ ė ī ḟ ẏ, one tie (U+0361)</source>
        <translation>合成済み文字：ë ĭ ė ī ḟ ẏ、合字記号 1 つ（U+0361）</translation>
    </message>
    <message>
        <source>precomposed</source>
        <translation>合成済み文字</translation>
    </message>
    <message>
        <source>Cyrillic text</source>
        <translation>キリル文字のテキスト</translation>
    </message>
    <message>
        <source>Romanized text</source>
        <translation>翻字結果</translation>
    </message>
    <message>
        <source>Output form</source>
        <translation>出力形式</translation>
    </message>
    <message>
        <source>About Tormel</source>
        <translation>Tormel について</translation>
    </message>
    <message>
        <source>Output form: %1</source>
        <translation>出力形式：%1</translation>
    </message>
    <message>
        <source>Romanize the text and copy it (%1). Right-click to choose the output form and the language.</source>
        <translation>テキストを翻字してコピーします（%1）。右クリックで出力形式と言語を選べます。</translation>
    </message>
    <message>
        <source>Delete one character; hold to go on deleting.</source>
        <translation>1 文字削除します。押したままにすると続けて削除します。</translation>
    </message>
    <message>
        <source>Copy the Cyrillic text.</source>
        <translation>キリル文字のテキストをコピーします。</translation>
    </message>
    <message>
        <source>Empty both boxes.</source>
        <translation>両方の欄を空にします。</translation>
    </message>
    <message>
        <source>Back to Cyrillic, into the upper box</source>
        <translation>キリル文字に戻して上の欄へ</translation>
    </message>
    <message>
        <source>&quot;shch&quot; read as щ; шч is also possible</source>
        <translation>「shch」を щ と読みました。шч の可能性もあります</translation>
    </message>
    <message>
        <source>Replace look-alike letters with the word&apos;s own script</source>
        <translation>紛らわしい字形の文字を語の文字体系にそろえる</translation>
    </message>
    <message>
        <source>Write the Roman numerals in Latin letters</source>
        <translation>ローマ数字をラテン文字で書き直す</translation>
    </message>
    <message>
        <source>1 character will not romanize as expected: hover the underline</source>
        <translation>1 文字が期待どおりに翻字されません。下線にポインターを当てると理由が表示されます</translation>
    </message>
    <message>
        <source>%1 characters will not romanize as expected: hover the underlines</source>
        <translation>%1 文字が期待どおりに翻字されません。下線にポインターを当てると理由が表示されます</translation>
    </message>
    <message>
        <source>Output:</source>
        <translation>出力：</translation>
    </message>
    <message>
        <source>&quot;shch&quot; read as щ; шч is also possible: both are words</source>
        <translation>「shch」を щ と読みました。шч とも読めます（どちらも辞書にある語です）</translation>
    </message>
    <message>
        <source>&quot;shch&quot; read as щ; шч is also possible: neither is a word</source>
        <translation>「shch」を щ と読みました。шч とも読めます（どちらも辞書にない語です）</translation>
    </message>
    <message>
        <source>&quot;%1&quot; left as Latin: it cannot be romanized Russian</source>
        <translation>「%1」はロシア語の翻字ではありえないため、ラテン文字のまま残しました</translation>
    </message>
    <message>
        <source>&quot;%1&quot; left as Latin: it is a Roman numeral</source>
        <translation>「%1」はローマ数字のため、ラテン文字のまま残しました</translation>
    </message>
    <message>
        <source>&quot;%1&quot; left as Latin: it is a subfield code</source>
        <translation>「%1」はサブフィールド識別子のため、ラテン文字のまま残しました</translation>
    </message>
    <message>
        <source>&quot;%1&quot; left as Latin: it is a cataloguing phrase</source>
        <translation>「%1」は目録記述の定型句のため、ラテン文字のまま残しました</translation>
    </message>
    <message>
        <source>&quot;%1&quot; read as %2; two letters are also possible: both are words</source>
        <translation>「%1」を %2 と読みました。2 文字とも読めます（どちらも辞書にある語です）</translation>
    </message>
    <message>
        <source>&quot;%1&quot; read as %2; two letters are also possible: neither is a word</source>
        <translation>「%1」を %2 と読みました。2 文字とも読めます（どちらも辞書にない語です）</translation>
    </message>
    <message>
        <source>&quot;%1&quot; read as %2; two letters are also possible</source>
        <translation>「%1」を %2 と読みました。2 文字の可能性もあります</translation>
    </message>
    <message>
        <source>&quot;%1&quot; left as Latin: it cannot be romanized %2</source>
        <translation>「%1」は%2の翻字ではありえないため、ラテン文字のまま残しました</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>ロシア語</translation>
    </message>
    <message>
        <source>Ukrainian</source>
        <translation>ウクライナ語</translation>
    </message>
    <message>
        <source>Belarusian</source>
        <translation>ベラルーシ語</translation>
    </message>
    <message>
        <source>Bulgarian</source>
        <translation>ブルガリア語</translation>
    </message>
    <message>
        <source>Serbian</source>
        <translation>セルビア語</translation>
    </message>
    <message>
        <source>Macedonian</source>
        <translation>マケドニア語</translation>
    </message>
    <message>
        <source>Private-use characters are drawn for Russian only</source>
        <translation>外字はロシア語にしかありません</translation>
    </message>
    <message>
        <source>Private-use characters are drawn for Russian only: %1 romanizes in LC / MARC 21</source>
        <translation>外字はロシア語にしかありません。%1は LC / MARC 21 で翻字します</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>言語</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <comment>a language&apos;s own name, then its name in the interface&apos;s language</comment>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>Language: %1, output form: %2</source>
        <translation>言語：%1、出力形式：%2</translation>
    </message>
</context>
<context>
    <name>tormel::Keys</name>
    <message>
        <source>Capital %1</source>
        <translation>大文字 %1</translation>
    </message>
    <message>
        <source>Small %1</source>
        <translation>小文字 %1</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>スペース</translation>
    </message>
    <message>
        <source>Colon</source>
        <translation>コロン</translation>
    </message>
    <message>
        <source>Semicolon</source>
        <translation>セミコロン</translation>
    </message>
    <message>
        <source>Slash</source>
        <translation>スラッシュ</translation>
    </message>
    <message>
        <source>Comma</source>
        <translation>コンマ</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>ピリオド</translation>
    </message>
    <message>
        <source>Hyphen</source>
        <translation>ハイフン</translation>
    </message>
    <message>
        <source>Backspace</source>
        <translation>バックスペース</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Transliterate</source>
        <translation>翻字</translation>
    </message>
    <message>
        <source>Apostrophe</source>
        <translation>アポストロフィ</translation>
    </message>
</context>
<context>
    <name>tormel::LiveCheck</name>
    <message>
        <source>Romanize as %1</source>
        <translation>%1として翻字</translation>
    </message>
    <message>
        <source>Right-click the box and choose &quot;%1&quot; to use its table</source>
        <translation>ボックスを右クリックして「%1」を選ぶと、その言語の表で翻字します</translation>
    </message>
</context>
<context>
    <name>tormel::MarkLayer</name>
    <message>
        <source>This will not romanize as expected</source>
        <translation>期待どおりに翻字されません</translation>
    </message>
    <message>
        <source>This can be read more than one way</source>
        <translation>複数の読み方ができます</translation>
    </message>
    <message>
        <source>Left in Latin letters: no Cyrillic reading was found</source>
        <translation>キリル文字の読みが見つからず、ラテン文字のまま残りました</translation>
    </message>
    <message>
        <source>This word looks like another Slavic language than Russian</source>
        <translation>ロシア語ではなく、ほかのスラブ語の語のようです</translation>
    </message>
</context>
<context>
    <name>tormel::Note</name>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Copied an empty text</source>
        <translation>空のテキストをコピーしました</translation>
    </message>
    <message numerus="yes">
        <source>Copied %Ln character(s)</source>
        <translation>
            <numerusform>%Ln 文字をコピーしました</numerusform>
        </translation>
    </message>
    <message>
        <source>Romanized: the text is empty</source>
        <translation>翻字しました：テキストは空です</translation>
    </message>
    <message numerus="yes">
        <source>Romanized and copied %Ln character(s)</source>
        <translation>
            <numerusform>翻字して %Ln 文字をコピーしました</numerusform>
        </translation>
    </message>
    <message>
        <source>Out of date: the Cyrillic text has changed since 翻字</source>
        <translation>古い結果です：翻字の後でキリル文字のテキストが変わりました</translation>
    </message>
</context>
<context>
    <name>tormel::TextBoxWidget</name>
    <message>
        <source>Nothing pasted: the program holding the text did not answer.</source>
        <translation>貼り付けられませんでした：テキストを持つプログラムが応答しません。</translation>
    </message>
    <message>
        <source>Nothing pasted: the clipboard holds no text.</source>
        <translation>貼り付けられませんでした：クリップボードにテキストがありません。</translation>
    </message>
    <message>
        <source>Nothing pasted: the program holding the text sent more than it announced.</source>
        <translation>貼り付けられませんでした：テキストを持つプログラムが予告より多くのデータを送りました。</translation>
    </message>
    <message>
        <source>Nothing pasted: the text is larger than 256 MB.</source>
        <translation>貼り付けられませんでした：テキストが 256 MB を超えています。</translation>
    </message>
</context>
</TS>
